// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"
#include "platform/Host.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// Writes a date in the user's short date format.
using ShortDateFormat = std::function<std::string(int year, int month, int day)>;

// One date of a file: year, month and day (0 when the stamp is missing), and
// its text in the short date format, "Unknown" before 1980.
struct FileDate {
    platform::LocalDate date;
    std::string text;
};

// The created, accessed and modified dates of a file.
struct FileDates {
    FileDate created;
    FileDate accessed;
    FileDate modified;
};

// The dates of the file at `path`; nothing when the file is not there.
std::optional<FileDates> ReadFileDates(const platform::Host& host, std::string_view path,
                                       const ShortDateFormat& format);

// The length of a file in bytes; 0 when it cannot be read.
long long FileLength(const platform::Host& host, std::string_view path);

} // namespace kelvanor
