// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Clock.h"

#include <cerrno>
#include <limits>
#include <time.h>

namespace kelvanor::platform {

// Turns time stamps into local dates and sleeps through the C library; Today is ToLocalDate
// applied to the current second.
LocalDate Today() {
    return ToLocalDate(static_cast<std::int64_t>(::time(nullptr)));
}

LocalDate ToLocalDate(std::int64_t secondsSinceEpoch) {
    // Rejects values that a narrower time_t would cut to another date.
    if (secondsSinceEpoch < std::numeric_limits<time_t>::min() ||
        secondsSinceEpoch > std::numeric_limits<time_t>::max()) {
        return {};
    }
    static const bool zoneRead = [] {
        ::tzset(); // localtime_r need not read the time zone itself
        return true;
    }();
    (void)zoneRead;
    time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    struct tm local {};
    if (::localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    // tm counts years from 1900 and months from 0, so 100 and 0 become 2000 and 1.
    return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void SleepMilliseconds(int milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec left{};
    while (::nanosleep(&wait, &left) != 0 && errno == EINTR) {
        // After a signal, sleeps only the remaining time.
        wait = left;
    }
}

} // namespace kelvanor::platform
