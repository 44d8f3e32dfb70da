// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/DateCriterion.h"
#include "scan/ScanTestSupport.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace kelvanor::test {
namespace {

using platform::LocalDate;
using scan::CreatedToday;
using scan::FileAge;
using scan::TestDateCriterion;

constexpr DateKind kCreated = DateKind::Created;
constexpr DateKind kAccessed = DateKind::Accessed;
constexpr DateKind kModified = DateKind::Modified;
constexpr Comparison kLess = Comparison::Less;
constexpr Comparison kEqual = Comparison::Equal;
constexpr Comparison kMore = Comparison::More;

// One row of the age table; the dates are year, month, day with months counted from 1, and the age
// is negative when the date lies after today.
struct AgeCase {
    LocalDate today;
    LocalDate date;
    int age;
};

// The expected ages follow one sum: the days of the months from the file's month through today's,
// less the file's day, less the days left in today's month, plus 365 for each year between. For 10
// January 1996 that is 2 * 365 + 90 - 10 - 26 = 784.
TEST(FileAge, CountsDaysOnA365DayCalendar) {
    const AgeCase cases[] = {
        {{1998, 3, 5}, {1998, 1, 10}, 54},  // 90 - 10 - 26
        {{1998, 1, 2}, {1997, 12, 30}, 3},  // 31 - 30 + 31 - 29
        {{1998, 3, 5}, {1996, 1, 10}, 784}, // the leap day of 1996 is not counted
        {{2000, 3, 1}, {2000, 2, 28}, 1},   // 29 February is not counted
        {{2000, 3, 1}, {2000, 2, 29}, 0},   {{1998, 3, 5}, {1998, 3, 5}, 0},
        {{1998, 3, 5}, {1998, 3, 9}, -4},  // later this month
        {{1998, 3, 5}, {1998, 6, 1}, -27}, // later this year: no month is counted, 0 - 1 - 26
    };
    for (const AgeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                     std::to_string(c.date.day));
        EXPECT_EQ(FileAge(c.date, c.today), c.age);
    }
}

// Seconds since the epoch of local noon of a date.
std::time_t LocalNoon(LocalDate date) {
    std::tm local{};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    // Noon keeps the stamp on the intended day even where a clock change skips or repeats an hour
    // around midnight.
    local.tm_hour = 12;
    // A negative flag lets mktime work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Returns void because ASSERT_EQ can only be used in such a function. A failure ends this helper
// but not the calling test, which goes on with the file's old stamps.
void SetTimes(const std::string& hostPath, LocalDate accessed, LocalDate modified) {
    // utimensat takes the access time first and the modification time second.
    const timespec times[2] = {{LocalNoon(accessed), 0}, {LocalNoon(modified), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, hostPath.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

struct CriterionCase {
    LocalDate today;
    LocalDate modified;
    Comparison comparison;
    int days;
    bool result;
};

// One file serves all rows: each pass restamps it and moves the fixed clock, so no row depends on
// the one before.
TEST(TestDateCriterion, ComparesTheAgeOfTheLastWriteWithTheDays) {
    // Less and More are strict: at age 54, neither matches 54 days. Zero days means dated today,
    // not age 0, so Less and Equal both accept a file of today while 29 February seen from 1 March
    // fails Equal. A date later this year has a negative age, which passes Less than 10 but not
    // Less than 0.
    const CriterionCase cases[] = {
        {{1998, 3, 5}, {1998, 1, 10}, kLess, 60, 1},
        {{1998, 3, 5}, {1998, 1, 10}, kEqual, 54, 1},
        {{1998, 3, 5}, {1998, 1, 10}, kMore, 54, 0},
        {{1998, 3, 5}, {1998, 1, 10}, kMore, 53, 1},
        {{1998, 3, 5}, {1998, 1, 10}, kLess, 54, 0},
        {{1998, 1, 2}, {1997, 12, 30}, kEqual, 3, 1},
        {{1998, 3, 5}, {1996, 1, 10}, kEqual, 784, 1},
        {{2000, 3, 1}, {2000, 2, 28}, kEqual, 1, 1},
        {{2000, 3, 1}, {2000, 2, 29}, kLess, 1, 1},
        {{2000, 3, 1}, {2000, 2, 29}, kEqual, 0, 0}, // age 0 but not dated today
        // dated today
        {{1998, 3, 5}, {1998, 3, 5}, kLess, 0, 1},
        {{1998, 3, 5}, {1998, 3, 5}, kEqual, 0, 1},
        {{1998, 3, 5}, {1998, 3, 5}, kMore, 0, 0},
        {{1998, 3, 5}, {1998, 3, 5}, kLess, 1, 1},
        {{1998, 3, 5}, {1998, 3, 5}, kEqual, 1, 0},
        // dated later this year (a clock set back)
        {{1998, 3, 5}, {1998, 6, 1}, kLess, 10, 1},
        {{1998, 3, 5}, {1998, 6, 1}, kEqual, 10, 0},
        {{1998, 3, 5}, {1998, 6, 1}, kMore, 10, 0},
        {{1998, 3, 5}, {1998, 6, 1}, kLess, 0, 0},
        {{1998, 3, 5}, {1998, 6, 1}, kEqual, 0, 0},
        {{1998, 3, 5}, {1998, 6, 1}, kMore, 0, 0},
        // a later year, or before 1980
        {{1998, 3, 5}, {1999, 1, 1}, kLess, 10, 0},
        {{1998, 3, 5}, {1979, 12, 31}, kMore, 10, 0},
        {{1998, 3, 5}, {1980, 1, 1}, kMore, 10, 1},
        // a comparison that is none of the three
        {{1998, 3, 5}, {1998, 1, 10}, static_cast<Comparison>(3), 60, 0},
        {{1998, 3, 5}, {1998, 1, 10}, static_cast<Comparison>(-1), 60, 0},
    };
    TempRoot root;
    root.Drive('D').File("FILE.TXT", "f");
    // The stamps are set through the operating system and need the host path, while the criterion
    // takes the drive path of the same file.
    const std::string host = root.HostPath("D:\\FILE.TXT");
    for (const CriterionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.modified.year) + "-" + std::to_string(c.modified.month) +
                     "-" + std::to_string(c.modified.day) + " cmp " +
                     std::to_string(static_cast<int>(c.comparison)) + " days " +
                     std::to_string(c.days));
        // The access date stays far from the tested dates, so reading the wrong stamp would break
        // rows such as Less than 60 days.
        SetTimes(host, {1985, 7, 1}, c.modified);
        EXPECT_EQ(TestDateCriterion(root.host(), "D:\\FILE.TXT", kModified, c.days, c.comparison,
                                    FixedClock(c.today.year, c.today.month, c.today.day)),
                  c.result);
    }
}

TEST(TestDateCriterion, PicksTheTimeStampOfTheDateKind) {
    TempRoot root;
    root.Drive('D').File("FILE.TXT", "f");
    // The two stamps give different answers on 5 March 1998: the access is 1 day old, the last
    // write 2859 days.
    SetTimes(root.HostPath("D:\\FILE.TXT"), {1998, 3, 4}, {1990, 5, 5});
    const auto clock = FixedClock(1998, 3, 5);

    EXPECT_TRUE(TestDateCriterion(root.host(), "D:\\FILE.TXT", kAccessed, 1, kEqual, clock));
    EXPECT_FALSE(TestDateCriterion(root.host(), "D:\\FILE.TXT", kModified, 1, kEqual, clock));
    EXPECT_TRUE(TestDateCriterion(root.host(), "D:\\FILE.TXT", kModified, 300, kMore, clock));
    // A kind outside the three matches nothing, even with the days and comparison that accept the
    // access date above.
    EXPECT_FALSE(
        TestDateCriterion(root.host(), "D:\\FILE.TXT", static_cast<DateKind>(3), 1, kEqual, clock));
    // The missing file fails under the same arguments that accept the existing one.
    EXPECT_FALSE(TestDateCriterion(root.host(), "D:\\GONE.TXT", kModified, 300, kMore, clock));
}

// The local birth date of a host file, or nothing where the file system keeps
// no birth time (it cannot be set, so tests take the file's real one).
std::optional<LocalDate> BirthDate(const std::string& hostPath) {
    struct statx birth {};
    // statx can succeed without supplying a birth time, so the returned mask has to be checked as
    // well as the result.
    if (statx(AT_FDCWD, hostPath.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &birth) != 0 ||
        (birth.stx_mask & STATX_BTIME) == 0) {
        return std::nullopt;
    }
    const std::time_t seconds = static_cast<std::time_t>(birth.stx_btime.tv_sec);
    std::tm local{};
    localtime_r(&seconds, &local);
    return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

TEST(CreatedToday, ComparesTheBirthDateWithTheClocksDay) {
    TempRoot root;
    root.Drive('D').File("NEW.DOC", "n");
    // This check stands before the possible skip, so it also runs where no birth time is kept.
    EXPECT_EQ(CreatedToday(root.host(), "D:\\GONE.DOC", FixedClock(1998, 3, 5)), 0);
    const auto born = BirthDate(root.HostPath("D:\\NEW.DOC"));
    if (!born) {
        GTEST_SKIP() << "this file system keeps no birth time";
    }
    // Moving the last write away shows that only the creation counts.
    SetTimes(root.HostPath("D:\\NEW.DOC"), {1990, 1, 1}, {1990, 1, 1});
    // The clock is built from the birth date just read, so the test holds on whatever day it runs,
    // even across midnight.
    const auto today = FixedClock(born->year, born->month, born->day);
    // Only the year differs, which would expose a comparison of just month and day.
    const auto nextYear = FixedClock(born->year + 1, born->month, born->day);

    EXPECT_EQ(CreatedToday(root.host(), "D:\\NEW.DOC", today), 1);
    EXPECT_EQ(CreatedToday(root.host(), "D:\\NEW.DOC", nextYear), 0);
    EXPECT_TRUE(TestDateCriterion(root.host(), "D:\\NEW.DOC", kCreated, 0, kEqual, today));
    // The age is exactly 365 even if a 29 February lies in between, because leap days are not
    // counted.
    EXPECT_TRUE(TestDateCriterion(root.host(), "D:\\NEW.DOC", kCreated, 365, kEqual, nextYear));
}

} // namespace
} // namespace kelvanor::test
