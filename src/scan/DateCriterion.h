// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ScanSettings.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Host.h"

#include <functional>
#include <optional>
#include <string_view>

// The "Include files ..." age test and the "today" keyword. Days are counted
// on a simplified calendar: every year has 365 days and February 28, so
// 29 February counts like 1 March and leap days are never counted.

namespace kelvanor::scan {

// Today's local date; read afresh at every test, so a scan that runs over
// midnight compares the later files with the new day.
using Clock = std::function<platform::LocalDate()>;

// The computer's own clock.
Clock SystemClock();

// The lengths of January to December (index 1 to 12); they add up to 365.
inline constexpr int kMonthLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days from `date` to `today` on the simplified calendar. For a date later in
// the current year the age is 0 or less. Both dates must have months 1 to 12
// and `date` must not lie in a later year than `today`.
int FileAge(platform::LocalDate date, platform::LocalDate today);

// True when the file's date of `dateKind` lies less than, exactly or more
// than `days` days back, as `comparison` asks; with days 0, "<" and "=" ask
// for a file dated today. False when it does not, or the file cannot be
// found, or its date is missing, before 1980 or in a later year, or
// `dateKind` or `comparison` is none of their values.
bool TestDateCriterion(const platform::Host& host, std::string_view path, DateKind dateKind,
                       int days, Comparison comparison, const Clock& clock);

// 1 when the file's creation date is today's local date, otherwise 0 (also for
// a file that cannot be found or whose file system keeps no birth time).
int CreatedToday(const platform::Host& host, std::string_view path, const Clock& clock);

// The same two tests on an entry that was already queried (nothing: the file
// was not found), for the matcher that reads each file once.
bool TestDateCriterionOf(const std::optional<platform::EntryInfo>& entry, DateKind dateKind,
                         int days, Comparison comparison, platform::LocalDate today);
int CreatedTodayOf(const std::optional<platform::EntryInfo>& entry, platform::LocalDate today);

} // namespace kelvanor::scan
