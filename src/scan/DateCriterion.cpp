// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/DateCriterion.h"

namespace kelvanor::scan {

namespace {

// Decides whether a file passes an age test or was created today, from its time stamps and a given
// current date. The versions that take a path ask the clock once, query the file and hand both
// results to the `Of` versions, which hold the rules. The age test turns away entries without a
// usable date before it computes an age, because the day count indexes a month table.
constexpr int kDaysPerYear = 365;
constexpr int kFirstYear = 1980;

// Days of the months `from` to `to` (1 to 12); 0 when `from` lies after `to`.
int MonthDays(int from, int to) {
    int sum = 0;
    for (int month = from; month <= to; ++month) {
        sum += kMonthLengths[month];
    }
    return sum;
}

bool ValidMonth(int month) {
    return month >= 1 && month <= 12;
}

// The local date of the time stamp a date kind names; 0/0/0 when the entry
// has no such stamp.
platform::LocalDate ChosenDate(const platform::EntryInfo& entry, DateKind dateKind) {
    switch (dateKind) {
    case DateKind::Created:
        return entry.hasCreated ? platform::ToLocalDate(entry.created) : platform::LocalDate{};
    case DateKind::Accessed:
        return platform::ToLocalDate(entry.accessed);
    case DateKind::Modified:
        return platform::ToLocalDate(entry.modified);
    }
    return {};
}

} // namespace

Clock SystemClock() {
    return &platform::Today;
}

// Sums whole months from that of `date` to that of `today`, then takes off the days up to `date`
// and those left after `today`. From 30 December to 2 January of the next year: 365 * 0 + 31 - 30
// + 31 - 29 = 3.
int FileAge(platform::LocalDate date, platform::LocalDate today) {
    const int years = today.year - date.year + 1; // calendar years the span touches
    const int restOfToday = kMonthLengths[today.month] - today.day;
    if (years == 1) {
        return MonthDays(date.month, today.month) - date.day - restOfToday;
    }
    return kDaysPerYear * (years - 2) + MonthDays(date.month, 12) - date.day +
           MonthDays(1, today.month) - restOfToday;
}

bool TestDateCriterionOf(const std::optional<platform::EntryInfo>& entry, DateKind dateKind,
                         int days, Comparison comparison, platform::LocalDate today) {
    if (!entry) {
        return false;
    }
    const platform::LocalDate date = ChosenDate(*entry, dateKind);
    if (date.year < kFirstYear || date.year > today.year) {
        return false;
    }
    // FileAge indexes the month table with both months, so one above 12 would read past its end.
    if (!ValidMonth(date.month) || !ValidMonth(today.month)) {
        return false;
    }
    const int age = FileAge(date, today);
    const bool datedToday = date == today;
    // With days 0 the dates themselves are compared, since age 0 does not prove the same day: 29
    // February seen on 1 March also has age 0.
    switch (comparison) {
    case Comparison::Less:
        return days <= 0 ? datedToday : age < days;
    case Comparison::Equal:
        return days <= 0 ? datedToday : age == days;
    case Comparison::More:
        return age > days;
    }
    return false;
}

int CreatedTodayOf(const std::optional<platform::EntryInfo>& entry, platform::LocalDate today) {
    if (!entry || !entry->hasCreated) {
        return 0;
    }
    return platform::ToLocalDate(entry->created) == today ? 1 : 0;
}

bool TestDateCriterion(const platform::Host& host, std::string_view path, DateKind dateKind,
                       int days, Comparison comparison, const Clock& clock) {
    const platform::LocalDate today = clock();
    return TestDateCriterionOf(platform::QueryEntry(host, path), dateKind, days, comparison, today);
}

int CreatedToday(const platform::Host& host, std::string_view path, const Clock& clock) {
    const platform::LocalDate today = clock();
    return CreatedTodayOf(platform::QueryEntry(host, path), today);
}

} // namespace kelvanor::scan
