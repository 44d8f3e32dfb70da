// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/FileDates.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace kelvanor {

namespace {

// A missing stamp gives year 0, which falls under the same "Unknown" branch as a real date before
// 1980, so the formatter is not called for it.
FileDate DateOf(const platform::LocalDate& date, const ShortDateFormat& format) {
    return {date, date.year < 1980 ? "Unknown" : format(date.year, date.month, date.day)};
}

} // namespace

std::optional<FileDates> ReadFileDates(const platform::Host& host, std::string_view path,
                                       const ShortDateFormat& format) {
    const auto entry = platform::QueryEntry(host, path);
    if (!entry) {
        return std::nullopt;
    }
    // A creation time may be absent, and the default date then stands in for it; the accessed and
    // modified stamps are converted without such a check.
    const platform::LocalDate created =
        entry->hasCreated ? platform::ToLocalDate(entry->created) : platform::LocalDate{};
    return FileDates{DateOf(created, format),
                     DateOf(platform::ToLocalDate(entry->accessed), format),
                     DateOf(platform::ToLocalDate(entry->modified), format)};
}

long long FileLength(const platform::Host& host, std::string_view path) {
    const auto entry = platform::QueryEntry(host, path);
    // Zero stands for an empty file and for a failed query alike.
    return entry ? static_cast<long long>(entry->length) : 0;
}

} // namespace kelvanor
