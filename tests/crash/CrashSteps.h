// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The work that the crash driver does while it is killed, shared by the
// driver and the test that checks what a kill left.

namespace kelvanor::crash {

// The configuration file the driver rewrites.
inline constexpr std::string_view kConfig = "C:\\KELVANOR\\KELVANOR.INI";

// The rewrites of the configuration file, in a cycle: each step turns the
// state the step before it left into the next one, and the cycle starts over
// with the initial configuration.
inline constexpr int kConfigSteps = 7;
void RunConfigStep(const platform::Host& host, int step);

// The bytes of the configuration file after each step, in step order, made
// by running the cycle once on this host.
std::vector<std::string> ConfigStates(const platform::Host& host);

// Save then clean all over the paths of the found list C:\KELVANOR\FNDFIL.XLT,
// as the results window does it; `reached` is called each time a file has
// left the list.
void SaveFoundFiles(const platform::Host& host, const std::function<void()>& reached = {});

// Restores every saved copy of the Safe Area, as the Safe Area window's
// Restore all does it; `reached` is called after each restore.
void RestoreSafeArea(const platform::Host& host, const std::function<void()>& reached = {});

} // namespace kelvanor::crash
