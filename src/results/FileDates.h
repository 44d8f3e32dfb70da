// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SharedState.h"
#include "platform/Host.h"

#include <functional>
#include <string>
#include <string_view>

namespace kelvanor {

// Writes a date in the user's short date format.
using ShortDateFormat = std::function<std::string(int year, int month, int day)>;

// Fills the created, accessed and modified dates of the shared state for the
// file at `path`: year, month and day (0 when a stamp is missing) and a text
// in the short date format, "Unknown" before 1980. False when the file is not
// there (its three texts are then "Unknown").
bool ReadFileDates(const platform::Host& host, std::string_view path, SharedState& state,
                   const ShortDateFormat& format);

// The length of a file in bytes; 0 when it cannot be read.
long long FileLength(const platform::Host& host, std::string_view path);

} // namespace kelvanor
