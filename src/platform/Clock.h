// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>

namespace kelvanor::platform {

// A local calendar date. A missing or unconvertible time stamp is the date
// 0/0/0 (`year == 0`).
struct LocalDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const LocalDate&, const LocalDate&) = default;
};

// Today's local date, read from the system clock at every call.
LocalDate Today();

// Converts seconds since the epoch to the local calendar date.
LocalDate ToLocalDate(std::int64_t secondsSinceEpoch);

// Waits the given number of milliseconds.
void SleepMilliseconds(int milliseconds);

} // namespace kelvanor::platform
