// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <string_view>

// The start-at-log-in option: the program's value under the Run key, and how
// ZRSTART.EXE asks ZRKELVA.EXE to come up minimized.

namespace kelvanor {

// What ApplyRunValue did.
enum class RunValueChange {
    Set,
    Deleted,
    // The key cannot be opened with all access rights, or the value cannot be
    // set or deleted (deleting a value that is not there included).
    Failed,
};

// With `start` sets the value "ZR Kelvanor" (an autostart entry starting
// C:\KELVANOR\ZRSTART.EXE), else deletes it. The entry is written through a
// temporary file and a rename and flushed to disk.
RunValueChange ApplyRunValue(const platform::Host& host, bool start);

// ZRSTART.EXE writes this marker just before it starts ZRKELVA.EXE; a
// ZRKELVA.EXE that finds it at start-up deletes it and shows its main window
// minimized. Like every program of the system, neither takes arguments.
inline constexpr std::string_view kStartMinimizedMarker = "C:\\KELVANOR\\ZRSTART.MIN";

// Writes the marker. Returns 0 or an errno.
int MarkStartMinimized(const platform::Host& host);

// True when the marker was there; it is deleted, so it counts for one start
// only.
bool TakeStartMinimized(const platform::Host& host);

} // namespace kelvanor
