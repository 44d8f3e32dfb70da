// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Probes.h"

#include "OtherUser.h"
#include "core/InstallLayout.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempRoot;

// A temporary system root whose install directory holds every notice program
// as a small script that appends its own name to a log when it is started.
class NoticePrograms : public ::testing::Test {
protected:
    NoticePrograms() : log(root.path() + "/notices.log") {
        for (std::string_view name : layout::kNoticeNames) {
            InstallNotice(name);
        }
    }

    // Writes one fake notice program into the install directory. The mode 0755 is needed because
    // the file is started as a program, and without an execute bit it could not run and would
    // never log.
    void InstallNotice(std::string_view name) const {
        // Appending keeps the lines of earlier starts, so a test can check the order of several
        // notices. For ERR32.EXE the script adds the line ERR32.EXE, and the quotes keep the shell
        // from splitting the log's path.
        const std::string script = "#!/bin/sh\necho " + std::string(name) + " >> '" + log + "'\n";
        root.Drive('C').Dir("KELVANOR").File(name, script).Chmod(name, 0755);
    }

    // A log that does not exist yet reads as empty, which is the normal state until the first
    // notice program has run.
    std::string Log() const {
        std::error_code ignored;
        if (!fs::exists(log, ignored)) {
            return "";
        }
        return ReadHostFile(log);
    }

    static std::string ReadHostFile(const std::string& path) {
        std::string bytes;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char chunk[4096];
            std::size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
                // Only the bytes just read are taken, since the last chunk is usually shorter than
                // the buffer.
                bytes.append(chunk, got);
            }
            std::fclose(file);
        }
        return bytes;
    }

    // Waits until the log holds `expected` (notice programs are not waited
    // for by the program, so they finish on their own time).
    std::string WaitForLog(const std::string& expected) const {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::string seen = Log();
        // Only an exact match ends the wait early. A half-written line is read again 10 ms later,
        // while a wrong or extra line uses up the full 10 seconds. The last text seen is returned
        // either way, so a failing comparison shows what was logged.
        while (seen != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            seen = Log();
        }
        return seen;
    }

    const platform::Host& host() const { return root.host(); }

    // Must stay declared before log: members are built in declaration order, and the path of the
    // log is made from root.path().
    TempRoot root;
    std::string log;
};

// ---------------------------------------------------------------- ProbeFile

TEST(ProbeFile, AnswersWhetherAnOrdinaryFileIsThere) {
    TempRoot root;
    root.Drive('C')
        .Dir("KELVANOR")
        .File("KELVANOR.INI", "[KelvanorEnh]\r\n")
        .File(".HIDDEN.INI", "x")
        .File("READONLY.TXT", "x")
        .Chmod("READONLY.TXT", 0444);
    // Left empty on purpose: it is both a name that belongs to a directory and a folder in which
    // even *.* finds nothing.
    root.Drive('C').Dir("KELVANOR/SaveArea");

    // Status 0 means that a file matches, 1 that the folder exists but holds no matching ordinary
    // file, and 2 that the folder itself is missing. So NOPE.TXT in KELVANOR gives 1, but FILE.TXT
    // in NODIR gives 2.
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"C:\\KELVANOR\\KELVANOR.INI", 0},
        {"C:\\KELVANOR\\kelvanor.ini", 0},
        {"C:\\KELVANOR\\READONLY.TXT", 0},
        {"C:\\KELVANOR\\*.INI", 0},
        {"C:\\KELVANOR\\KELVAN?R.*", 0},
        {"C:\\KELVANOR\\*.XYZ", 1},
        {"C:\\KELVANOR\\NOPE.TXT", 1},
        {"C:\\KELVANOR\\SaveArea", 1},    // a directory is no file
        {"C:\\KELVANOR", 1},              // nor is the install directory
        {"C:\\KELVANOR\\.HIDDEN.INI", 1}, // a hidden file is not counted
        {"C:\\KELVANOR\\SaveArea\\*.*", 1},
        {"C:\\NODIR\\FILE.TXT", 2},
        {"C:\\KELVANOR\\NODIR\\FILE.TXT", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProbeFile(root.host(), c.path), c.status) << c.path;
    }
}

TEST(ProbeFile, FailedLookupsAnswerAFailureStatus) {
    TempRoot root;
    root.LinkDrive('E', root.path() + "/no-such-medium");
    // A letter with no drive, a link that leads nowhere and a path with a parent step. Only the
    // range 2 to 12 is required, which keeps these failures apart from 0 and 1 and within the
    // statuses that have a notice program.
    for (const char* path : {"Q:\\FILE.TXT", "E:\\FILE.TXT", "C:\\KELVANOR\\..\\X"}) {
        const int status = ProbeFile(root.host(), path);
        EXPECT_GE(status, 2) << path;
        EXPECT_LE(status, 12) << path;
    }
}

// ---------------------------------------------------------------- ProbeFreeSpace

TEST(ProbeFreeSpace, OneWhenTheDriveAnswers) {
    TempRoot root;
    root.LinkDrive('E', root.path() + "/unplugged");
    EXPECT_EQ(ProbeFreeSpace(root.host(), 'C'), 1);
    EXPECT_EQ(ProbeFreeSpace(root.host(), 'E'), 0); // link that leads nowhere
    EXPECT_EQ(ProbeFreeSpace(root.host(), 'Q'), 0); // no such letter
}

// ---------------------------------------------------------------- ReadRunValue

TEST(ReadRunValue, OneWhenTheValueIsThere) {
    TempRoot root;
    EXPECT_EQ(ReadRunValue(root.host(), layout::kRunValueName), 0);
    // A value with empty data is there all the same.
    fs::create_directories(root.host().autostartDirectory());
    {
        // The run value is looked up as a desktop entry in the autostart folder. Opening for
        // writing and closing at once leaves a file of zero bytes, the empty value.
        FILE* entry =
            std::fopen((root.host().autostartDirectory() + "/ZR Kelvanor.desktop").c_str(), "wb");
        ASSERT_NE(entry, nullptr);
        std::fclose(entry);
    }
    EXPECT_EQ(ReadRunValue(root.host(), layout::kRunValueName), 1);
    EXPECT_EQ(ReadRunValue(root.host(), "Other Program"), 0);
}

TEST(ReadRunValue, ZeroWhenTheKeyCannotBeOpened) {
    TempRoot root;
    const platform::Host& host = root.host();
    fs::create_directories(host.autostartDirectory());
    {
        FILE* entry =
            std::fopen((host.autostartDirectory() + "/ZR Kelvanor.desktop").c_str(), "wb");
        ASSERT_NE(entry, nullptr);
        std::fclose(entry);
    }
    // Shows that the value can be read before the permissions change, so the later 0 must come
    // from the folder's mode.
    ASSERT_EQ(ReadRunValue(host, layout::kRunValueName), 1);

    // The value is there, but the folder cannot be written: the key does not
    // open with all access rights, so the value reads as missing.
    fs::permissions(root.path(), fs::perms(0755));
    fs::permissions(host.autostartDirectory(), fs::perms(0555));
    // The child's answer comes back as its exit status. A child that cannot be arranged gives -1
    // and one that cannot drop its ids gives 120, so neither can pass for the expected 0.
    const int result =
        test::RunWithoutPrivileges([&host] { return ReadRunValue(host, layout::kRunValueName); });
    // Write permission returns before the check, because without it an ordinary user could not
    // delete the entry inside the folder.
    fs::permissions(host.autostartDirectory(), fs::perms(0755));
    EXPECT_EQ(result, 0);

    // A key that is a plain file cannot be opened either.
    const platform::Host blocked(root.path(), root.path() + "/blocked");
    {
        FILE* file = std::fopen(blocked.autostartDirectory().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    EXPECT_EQ(ReadRunValue(blocked, layout::kRunValueName), 0);
}

// ---------------------------------------------------------------- notices

TEST_F(NoticePrograms, ShowErrorNoticeStartsTheProgramOfEachStatus) {
    // Indexed by status, so entry 0 is only a filler. The numbers follow no order: status 2 starts
    // ERR27.EXE and status 12 starts ERR29.EXE.
    const char* expected[13] = {"",          "ERR32.EXE", "ERR27.EXE", "ERR28.EXE", "ERR26.EXE",
                                "ERR33.EXE", "ERR34.EXE", "ERR35.EXE", "ERR36.EXE", "ERR37.EXE",
                                "ERR40.EXE", "ERR41.EXE", "ERR29.EXE"};
    std::string lines;
    for (int status = 1; status <= 12; ++status) {
        SCOPED_TRACE(status);
        EXPECT_EQ(ShowErrorNotice(host(), status), 0);
        lines += std::string(expected[status]) + "\n";
        // Waiting after each start fixes the order of the lines, as the programs run on their own.
        // After status 2 the log must hold ERR32.EXE and then ERR27.EXE. A mismatch ends the test,
        // since every later comparison would fail too.
        ASSERT_EQ(WaitForLog(lines), lines);
    }
}

TEST_F(NoticePrograms, ShowErrorNoticeStartsNothingOutsideOneToTwelve) {
    // 0 and 13 are the direct neighbours of the valid range.
    for (int status : {0, 13, -1, 72}) {
        EXPECT_EQ(ShowErrorNotice(host(), status), 0) << status;
    }
    // A program started by the calls above would have logged before this one
    // (or soon after it); give it time, then only ERR32.EXE may be there.
    EXPECT_EQ(ShowErrorNotice(host(), 1), 0);
    ASSERT_EQ(WaitForLog("ERR32.EXE\n"), "ERR32.EXE\n");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Log(), "ERR32.EXE\n");
}

TEST_F(NoticePrograms, MissingNoticeProgramIsPassedOver) {
    fs::remove(root.HostPath("C:\\KELVANOR\\ERR27.EXE"));
    EXPECT_EQ(ShowErrorNotice(host(), 2), 0);
    StartNotice(host(), "C:\\KELVANOR\\NOSUCH.EXE");
    // This start proves that the two missing programs did not stop later notices, and its line
    // must be the only one.
    EXPECT_EQ(ShowErrorNotice(host(), 1), 0);
    ASSERT_EQ(WaitForLog("ERR32.EXE\n"), "ERR32.EXE\n");
}

TEST_F(NoticePrograms, StartNoticeStartsTheNamedProgram) {
    StartNotice(host(), layout::kNoWindowsDirNotice);
    // The script logs the name it was installed under, so the lower case comes from kNoticeNames.
    EXPECT_EQ(WaitForLog("err47.exe\n"), "err47.exe\n");
}

TEST(DriveErrorText, KindTextThenLetter) {
    // Kinds 0 to 5 have a text of their own. Other numbers, negative ones included, leave only the
    // part that begins with the letter in brackets.
    const struct {
        int kind;
        char letter;
        const char* text;
    } cases[] = {
        {0, 'A', "Error : Unknown drive ( A ) - unable to process -"},
        {1, 'A', "Error : Removable drive ( A ) - unable to process -"},
        {2, 'C', "Error : Fixed drive ( C ) - unable to process -"},
        {3, 'N', "Error : Remote drive ( N ) - unable to process -"},
        {4, 'E', "Error : Cd-Rom drive ( E ) - unable to process -"},
        {5, 'R', "Error : RamDisk drive ( R ) - unable to process -"},
        {6, 'G', "( G ) - unable to process -"},
        {9, 'D', "( D ) - unable to process -"},
        {-1, 'D', "( D ) - unable to process -"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DriveErrorText(static_cast<platform::DriveKind>(c.kind), c.letter), c.text)
            << c.kind;
    }
}

TEST_F(NoticePrograms, ReportDriveErrorWritesTheFileThenStartsItsNotice) {
    // If the new text were written over the old without cutting it off, the rest of the 500 bytes
    // would show in the comparison below.
    root.Write(layout::kDriveErrorFile, std::string(500, 'o')); // an older, longer text

    const auto start = std::chrono::steady_clock::now();
    ReportDriveError(host(), 'C', platform::DriveKind::Fixed);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(root.Read(layout::kDriveErrorFile),
              "Error : Fixed drive ( C ) - unable to process -\r\n\r\n");
    // The wait happens inside ReportDriveError, so timing the call measures it. The limit sits 5
    // ms under the nominal 100.
    EXPECT_GE(elapsed, 95ms) << "the notice must get the file about 100 ms after it is written";
    EXPECT_EQ(WaitForLog("ERR72.EXE\n"), "ERR72.EXE\n");
}

TEST_F(NoticePrograms, ReportDriveErrorStartsTheNoticeWhenTheFileCannotBeWritten) {
    // A directory in the file's place cannot be replaced by a file.
    root.Drive('C').Dir("KELVANOR/DVERR.XLT");
    ReportDriveError(host(), 'E', platform::DriveKind::CdRom);
    // The directory must survive the failed write, and the notice must start all the same.
    EXPECT_TRUE(fs::is_directory(root.HostPath(layout::kDriveErrorFile)));
    EXPECT_EQ(WaitForLog("ERR72.EXE\n"), "ERR72.EXE\n");
}

TEST(ReportDriveError, WithoutItsNoticeProgramTheFileIsStillWritten) {
    TempRoot root;
    ReportDriveError(root.host(), 'E', platform::DriveKind::CdRom);
    EXPECT_EQ(root.Read(layout::kDriveErrorFile),
              "Error : Cd-Rom drive ( E ) - unable to process -\r\n\r\n");
}

} // namespace
} // namespace kelvanor
