// SPDX-License-Identifier: GPL-3.0-or-later
// The main program's start-up and shutdown steps on the install directory:
// the splash marker, what start-up reads of the configuration file and which
// notice each failure starts, and the work files the shutdown deletes.
#include "core/ProgramLifecycle.h"

#include "core/InstallLayout.h"
#include "support/RecordingPrograms.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvanor {
namespace {

using test::Lines;
using test::RecordingPrograms;
using test::TempRoot;

TEST(ShowsSplashWindow, ButOnceRightAfterTheUninstallersMarker) {
    TempRoot root;
    root.Drive('C').Dir("KELVANOR");
    EXPECT_TRUE(ShowsSplashWindow(root.host()));
    root.Write(layout::kSplashMarker, "Don't load form4\r\n");
    EXPECT_FALSE(ShowsSplashWindow(root.host()));
    EXPECT_FALSE(root.Exists(layout::kSplashMarker));
    EXPECT_TRUE(ShowsSplashWindow(root.host()));
}

TEST(ReadStartupValues, EndsTheProgramOrGoesOnWithTheNoticeOfEachFailure) {
    using Notices = std::vector<std::string>;
    const struct {
        const char* what;
        std::optional<std::string> config; // none: no configuration file
        bool goesOn;
        const char* windowsDir;
        const char* installFlag;
        Notices notices;
    } cases[] = {
        {"installed", Lines({"INSTALL=X", "WINDIR95=C:\\WINDOWS"}), true, "C:\\WINDOWS", "X", {}},
        {"just installed", Lines({"install=1", "WINDIR95=C:\\WIN95"}), true, "C:\\WIN95", "1", {}},
        {"no install flag", Lines({"WINDIR95=C:\\WINDOWS"}), true, "C:\\WINDOWS", "NOT",
         Notices{"err70.exe"}},
        {"an empty Windows directory", Lines({"INSTALL=X", "WINDIR95="}), true, "", "X", {}},
        {"no Windows directory", Lines({"INSTALL=X"}), false, "NOT", "", Notices{"err47.exe"}},
        {"no configuration file", std::nullopt, false, "", "", Notices{"ERR20.EXE"}},
    };
    for (const auto& c : cases) {
        TempRoot root;
        const RecordingPrograms programs(root);
        programs.InstallNotices();
        if (c.config) {
            root.Write(layout::kIniPath, "[KelvanorEnh]\r\n" + *c.config);
        }
        const StartupValues values = ReadStartupValues(root.host(), layout::kIniPath);
        EXPECT_EQ(values.goesOn, c.goesOn) << c.what;
        EXPECT_EQ(values.windowsDir, c.windowsDir) << c.what;
        EXPECT_EQ(values.installFlag, c.installFlag) << c.what;
        if (c.goesOn) {
            EXPECT_EQ(values.scandiskPath, std::string(c.windowsDir) + "\\scandskw.exe") << c.what;
            EXPECT_EQ(values.defragPath, std::string(c.windowsDir) + "\\defrag.exe") << c.what;
        }
        // No notice: none within a while.
        EXPECT_EQ(c.notices.empty() ? programs.Started(1, 300) : programs.Started(c.notices.size()),
                  c.notices)
            << c.what;
        // The file is read, never written: the install flag is the caller's.
        if (c.config) {
            EXPECT_EQ(root.Read(layout::kIniPath), "[KelvanorEnh]\r\n" + *c.config) << c.what;
        }
    }

    // A lookup that fails: the notice of its status (2, a folder on the way
    // is missing).
    TempRoot root;
    const RecordingPrograms programs(root);
    programs.InstallNotices();
    EXPECT_FALSE(ReadStartupValues(root.host(), "C:\\NOWHERE\\KELVANOR.INI").goesOn);
    EXPECT_EQ(programs.Started(1), Notices{"ERR27.EXE"});
}

TEST(ReadStartupValues, RemovesTheTemporariesOfEndedProcessesOnly) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    TempRoot root;
    root.Write(layout::kIniPath, Lines({"INSTALL=X", "WINDIR95=C:\\WINDOWS"}));
    const std::string ended = ".KELVANOR.INI.kvtmp-" + std::to_string(child) + "-abc123";
    const std::string running = ".KELVANOR.INI.kvtmp-" + std::to_string(::getpid()) + "-abc123";
    const std::string copy = ".D;A.TMP.kvtmp-" + std::to_string(child) + "-zzzzzz";
    root.Drive('C').Dir("KELVANOR").File(ended, "half").File(running, "under way");
    root.Drive('C').Dir("KELVANOR").Dir("SaveArea").File(copy, "half a copy");
    ASSERT_TRUE(ReadStartupValues(root.host(), layout::kIniPath).goesOn);
    EXPECT_FALSE(root.Exists("C:\\KELVANOR\\" + ended));
    EXPECT_FALSE(root.Exists("C:\\KELVANOR\\SaveArea\\" + copy));
    EXPECT_TRUE(root.Exists("C:\\KELVANOR\\" + running));
}

TEST(DeleteWorkFiles, DeletesTheThreeWorkFilesEachOnItsOwnAndNothingElse) {
    TempRoot root;
    root.Write(layout::kIniPath, "[KelvanorEnh]\r\n");
    root.Write(layout::kDirList, "C:\\\r\n");
    root.Write(layout::kFoundList, "C:\\A.TMP\r\n");
    // The file list is a folder here: it stays, the others go all the same.
    root.Drive('C').Dir("KELVANOR").Dir("SELFIL.XLT");
    root.Write(layout::TreeFileName('D'), "D:\\\r\n");
    root.Drive('C').Dir("KELVANOR").Dir("SaveArea").File("D;A.TMP", "saved");
    DeleteWorkFiles(root.host());
    EXPECT_FALSE(root.Exists(layout::kDirList));
    EXPECT_FALSE(root.Exists(layout::kFoundList));
    EXPECT_TRUE(root.Exists(layout::kIniPath));
    EXPECT_TRUE(root.Exists(layout::TreeFileName('D')));
    EXPECT_TRUE(root.Exists("C:\\KELVANOR\\SaveArea\\D;A.TMP"));
    // None there: nothing to do.
    DeleteWorkFiles(root.host());
    EXPECT_FALSE(root.Exists(layout::kDirList));
}

} // namespace
} // namespace kelvanor
