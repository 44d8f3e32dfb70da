// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"
#include "support/ProgramTraces.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using namespace kelvanor::platform;
using kelvanor::test::MakeScript;
using kelvanor::test::NoChildLeft;
using kelvanor::test::TempRoot;
using kelvanor::test::WaitForMarker;

namespace {

// The program waits for a file that the test writes only once StartProgram
// has returned: a StartProgram that waited for the program would see it give
// up. (How long the start takes the caller is a benchmark's:
// kelvanor-spawn-bench.)
TEST(StartProgram, StartsTheProgramInItsOwnDirectoryAndSessionWithoutWaiting) {
    TempRoot root;
    // The loop looks for `go` 100 times, 0.1 s apart, so it gives up after about ten seconds. `go`
    // and `started.txt` are relative names, so the script finds the one and leaves the other in
    // the right place only when it runs in C:\KELVANOR. `read` splits /proc/$$/stat at blanks,
    // which puts the session in the sixth field as long as the program's name holds no space.
    MakeScript(root, "C:\\KELVANOR\\ERR20.EXE",
               "waited=gave-up\n"
               "for i in $(seq 100); do [ -e go ] && { waited=went-on; break; }; sleep 0.1; done\n"
               "read -r pid comm state ppid pgrp session rest < /proc/$$/stat\n"
               "echo \"$(pwd -P) $# $$ $session $waited\" > started.txt\n");
    ASSERT_EQ(StartProgram(root.host(), "C:\\KELVANOR\\ERR20.EXE"), 0);
    root.Write("C:\\KELVANOR\\go", "");

    auto marker = WaitForMarker(root, "C:\\KELVANOR\\started.txt");
    ASSERT_TRUE(marker.has_value()) << "the program did not run";
    std::istringstream fields(*marker);
    std::string directory;
    int arguments = -1;
    long pid = 0;
    // Starts out different from `pid`, so a line that breaks off early cannot pass for a session
    // of its own.
    long session = -1;
    std::string waited;
    fields >> directory >> arguments >> pid >> session >> waited;
    // `pwd -P` prints the path with its links resolved, so the expected side is resolved too;
    // otherwise a temporary directory reached through a link would not match.
    EXPECT_EQ(directory, fs::canonical(root.HostPath("C:\\KELVANOR")).string());
    EXPECT_EQ(arguments, 0);
    // A session's id is the process id of its leader, so equal numbers mean the script leads a new
    // session and did not inherit the test's.
    EXPECT_EQ(session, pid); // a session of its own
    EXPECT_EQ(waited, "went-on") << "StartProgram waited for the program";
    EXPECT_TRUE(NoChildLeft()) << "the ended program was not reaped";
}

TEST(StartProgram, AProgramThatCannotStartIsAnError) {
    TempRoot root;
    root.Write("C:\\KELVANOR\\PLAIN.EXE", "not executable");
    EXPECT_EQ(StartProgram(root.host(), "C:\\KELVANOR\\MISSING.EXE"), ENOENT);
    if (!kelvanor::test::RunningAsRoot()) {
        EXPECT_EQ(StartProgram(root.host(), "C:\\KELVANOR\\PLAIN.EXE"), EACCES);
    } else {
        EXPECT_NE(StartProgram(root.host(), "C:\\KELVANOR\\PLAIN.EXE"), 0);
    }
    EXPECT_EQ(StartProgram(root.host(), "C:\\KELVANOR"), EACCES); // a directory
    EXPECT_EQ(StartProgram(root.host(), "no drive path"), EINVAL);
}

// Puts a directory first in PATH for one test.
class ScopedPath {
public:
    // `directory` becomes the whole of PATH, so no opener installed on the machine can be found in
    // place of the test's.
    explicit ScopedPath(const std::string& directory) {
        const char* old = std::getenv("PATH");
        // Copied at once, since the text getenv points to may change with the setenv below; a null
        // result must not reach std::string.
        old_ = old ? old : "";
        ::setenv("PATH", directory.c_str(), 1);
    }
    // Runs on an early return from a failed ASSERT as well, so the changed PATH does not reach the
    // next test.
    ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

TEST(OpenDocument, AsksTheDesktopOpenerInTheWorkingDirectory) {
    TempRoot root;
    root.Drive('C').Dir("BIN");
    // The output path is absolute because the script runs in the directory under test, not in its
    // own. Bars separate the fields since the document's name has a space, and `$#` shows whether
    // that name arrived as one argument or two.
    MakeScript(root, "C:\\BIN\\xdg-open",
               "echo \"$(pwd -P)|$#|$1\" > \"" + root.HostPath("C:\\BIN") + "/opened.txt\"\n");
    root.Write("C:\\KELVANOR\\README DOC.TXT", "readme");
    {
        ScopedPath path(root.HostPath("C:\\BIN"));
        ASSERT_TRUE(OpenDocument(root.host(), "C:\\KELVANOR\\README DOC.TXT", "C:\\WINDOWS").ok());
    }
    auto marker = WaitForMarker(root, "C:\\BIN\\opened.txt");
    ASSERT_TRUE(marker.has_value()) << "the opener did not run";
    EXPECT_EQ(*marker, fs::canonical(root.HostPath("C:\\WINDOWS")).string() + "|1|" +
                           root.HostPath("C:\\KELVANOR\\README DOC.TXT") + "\n");
    EXPECT_TRUE(NoChildLeft());
}

TEST(OpenDocument, NoOpenerIsAnError) {
    TempRoot root;
    root.Drive('C').Dir("EMPTYBIN");
    ScopedPath path(root.HostPath("C:\\EMPTYBIN"));
    // The outcome carries the document's path as the caller gave it, not the name of the opener
    // that was not found.
    const Outcome noOpener = OpenDocument(root.host(), "C:\\KELVANOR\\X.HTM", "C:\\KELVANOR");
    EXPECT_EQ(noOpener.error(), ENOENT);
    EXPECT_EQ(noOpener.path(), "C:\\KELVANOR\\X.HTM");
    // PATH still has no opener here, so EINVAL instead of ENOENT shows that a bad path is refused
    // ahead of that error.
    const Outcome notADrivePath = OpenDocument(root.host(), "bad", "C:\\KELVANOR");
    EXPECT_EQ(notADrivePath.error(), EINVAL);
    EXPECT_EQ(notADrivePath.path(), "bad");
}

} // namespace

namespace kelvanor::platform {
namespace {

TEST(SetWorkingDirectory, MovesIntoTheDirectoryOfADrivePath) {
    kelvanor::test::TempRoot root;
    const std::string before = std::filesystem::current_path();
    ASSERT_EQ(SetWorkingDirectory(root.host(), "C:\\KELVANOR"), 0);
    const std::string now = std::filesystem::current_path();
    EXPECT_EQ(std::filesystem::canonical(now),
              std::filesystem::canonical(root.HostPath("C:\\KELVANOR")));
    EXPECT_NE(SetWorkingDirectory(root.host(), "C:\\NO SUCH DIRECTORY"), 0);
    EXPECT_NE(SetWorkingDirectory(root.host(), "not a drive path"), 0);
    // The working directory belongs to the whole process, so tests that run later would inherit
    // the change.
    std::filesystem::current_path(before);
}

TEST(WorkingDirectoryWhile, EntersTheFirstFolderThatCanBeEnteredAndComesBack) {
    kelvanor::test::TempRoot root;
    const std::string before = std::filesystem::current_path();
    const std::string file = root.path() + "/a file";
    std::ofstream(file) << "not a folder";
    const std::string folder = root.path() + "/documents";
    std::filesystem::create_directory(folder);
    {
        // The empty name, the missing folder and the plain file are passed over, and `folder` is
        // entered. "/" could be entered too, and stands last to show that the search stops at the
        // first success. The object needs a name: an unnamed one would end, and go back, before
        // the check.
        const WorkingDirectoryWhile working({"", root.path() + "/missing", file, folder, "/"});
        EXPECT_EQ(std::filesystem::current_path(), folder);
    }
    EXPECT_EQ(std::filesystem::current_path(), before);
    {
        // None can be entered: the working directory stays as it was.
        const WorkingDirectoryWhile working({root.path() + "/missing", file});
        EXPECT_EQ(std::filesystem::current_path(), before);
    }
    EXPECT_EQ(std::filesystem::current_path(), before);
}

} // namespace
} // namespace kelvanor::platform
