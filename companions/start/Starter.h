// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

// kelvanor-start, installed as C:\KELVANOR\ZRSTART.EXE: what the autostart
// entry starts at log-in.

namespace kelvanor::start {

// Leaves the start-minimized marker and starts C:\KELVANOR\ZRKELVA.EXE (by its
// path, no arguments, not waited for), which comes up minimized. When the
// program cannot be started the marker is taken back, so a later start by
// hand is not minimized. Returns 0 or the errno of the failed start.
int StartMainProgramMinimized(const platform::Host& host);

} // namespace kelvanor::start
