// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Host.h"

#include <string_view>

// The Run key is the desktop's autostart folder; a value is the desktop entry
// `<name>.desktop` in it, whose Exec line starts the program it names.

namespace kelvanor::platform {

// 0 when the autostart folder exists (or can be made) and can be written:
// the key opens with all access rights. Otherwise an errno.
int OpenRunKey(const Host& host);

// True when the key holds a value of that name.
bool RunValueExists(const Host& host, std::string_view name);

// Writes the value: an autostart entry that starts the program at the given
// drive path. Flushed to disk. Returns 0 or an errno.
int SetRunValue(const Host& host, std::string_view name, std::string_view programPath);

// Deletes the value; a missing value is an error (ENOENT).
int DeleteRunValue(const Host& host, std::string_view name);

} // namespace kelvanor::platform
