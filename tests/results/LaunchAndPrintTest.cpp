// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the results window's Launch and Print, without the window:
// which found file starts as a program and in which folder a document opens;
// what one print job of the list holds.
#include "results/Launch.h"
#include "results/PrintedList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kelvanor;

namespace {

TEST(LaunchActionOf, ProgramsEndInExeOrComWhateverTheirCase) {
    const struct {
        const char* path;
        bool asProgram;
        const char* folder;
    } cases[] = {
        {"D:\\APP\\RUN.exe", true, ""},
        {"D:\\APP\\TOOL.COM", true, ""},
        {"D:\\APP\\tool.Com", true, ""},
        {"D:\\APP\\COMPLEXE", true, ""}, // no extension, the last three EXE
        {"D:\\APP\\SETUP.EXE.BAK", false, "D:\\APP"},
        {"D:\\APP\\README.TXT", false, "D:\\APP"},
        {"D:\\LETTER.DOC", false, "D:"},
        {"D:\\DEEP\\ER\\x", false, "D:\\DEEP\\ER"},
        {"EX", false, "EX"}, // shorter than three, no backslash: the whole path
        {"EXE", true, ""},
    };
    for (const auto& c : cases) {
        const LaunchAction action = LaunchActionOf(c.path);
        EXPECT_EQ(action.asProgram, c.asProgram) << c.path;
        EXPECT_EQ(action.documentFolder, c.folder) << c.path;
    }
}

// The lines one job prints, and whether it printed them all, for a printer
// that fails at line `failAt` (none when negative).
struct Job {
    std::vector<std::string> lines;
    bool whole = false;
};
Job PrintOf(const std::vector<std::string>& entries, int copies, int failAt = -1) {
    Job job;
    job.whole = PrintFoundList(
        entries.size(), [&](std::size_t row) { return std::string_view(entries[row]); }, copies,
        [&](std::string_view line) {
            if (static_cast<int>(job.lines.size()) == failAt) {
                return false;
            }
            job.lines.emplace_back(line);
            return true;
        });
    return job;
}

TEST(PrintFoundList, EveryCopyOfTheListThenTwoEmptyLinesAndTheTotal) {
    const std::vector<std::string> entries = {"D:\\A.TMP", "D:\\B\\~C.TXT"};
    const Job three = PrintOf(entries, 3);
    EXPECT_TRUE(three.whole);
    EXPECT_EQ(three.lines, (std::vector<std::string>{"D:\\A.TMP", "D:\\B\\~C.TXT", "D:\\A.TMP",
                                                     "D:\\B\\~C.TXT", "D:\\A.TMP", "D:\\B\\~C.TXT",
                                                     "", "", "Total files :   2 "}));
    // No copy asked for is one.
    EXPECT_EQ(PrintOf(entries, 0).lines.size(), 5u);
    const std::vector<std::string> twelve(12, "D:\\X.TMP");
    EXPECT_EQ(PrintOf(twelve, 1).lines.back(), "Total files :   12 ");
}

TEST(PrintFoundList, APrinterFailureEndsTheJobThere) {
    const std::vector<std::string> entries = {"D:\\A.TMP", "D:\\B.TMP", "D:\\C.TMP"};
    for (int failAt : {0, 2, 4, 6, 7}) {
        const Job job = PrintOf(entries, 2, failAt);
        EXPECT_FALSE(job.whole) << failAt;
        EXPECT_EQ(job.lines.size(), static_cast<std::size_t>(failAt)) << failAt;
    }
}

} // namespace
