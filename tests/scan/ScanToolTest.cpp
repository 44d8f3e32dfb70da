// SPDX-License-Identifier: GPL-3.0-or-later
// Black-box tests of kelvanor-scan: runs the built program on a generated
// tree in a temporary system root and compares its work files byte for byte.

#include "core/Config.h"
#include "core/InstallLayout.h"
#include "platform/Process.h"
#include "platform/ScratchMount.h"
#include "scan/ScanDriver.h"
#include "scan/ScanTestSupport.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef KELVANOR_SCAN_TOOL
#error "KELVANOR_SCAN_TOOL must name the kelvanor-scan program"
#endif

namespace kelvanor::test {
namespace {

using Strings = std::vector<std::string>;

// Starts the scanner as a child process on a temporary root and judges it by its exit status, its
// two output streams and the work files it leaves. RunTool sends the streams to files, waits for
// the child and returns everything in one value; the line with the counts is the last of standard
// output. The fixture builds a small drive D and works out the expected lists from the host's own
// enumeration order, which the walk follows. The tests expect status 0 for success, 1 for a scan
// that cannot be done, 2 for bad arguments, 3 at the directory limit and 4 while another scan
// holds the lock.
struct ToolRun {
    // Stays -1 if the program could not be started or was ended by a signal; a real exit status
    // lies between 0 and 255.
    int exitStatus = -1;
    std::string out;
    std::string err;
    // Drops the newlines at the end first, or the last line would always be the empty text after
    // them: "a\nb\n" gives "b". Text without a newline is returned whole, and empty output gives
    // an empty string.
    std::string LastLine() const {
        std::string text = out;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    }
};

// Reads bytes unchanged, NUL and non-UTF-8 included. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs kelvanor-scan with these arguments on the system root.
ToolRun RunTool(const TempRoot& root, const Strings& arguments) {
    const std::string outPath = root.path() + "/tool.out";
    const std::string errPath = root.path() + "/tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC matters because tests run the tool several times on one root: each run must show
    // only its own output.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> words = {KELVANOR_SCAN_TOOL};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Pointers are taken only after words has its final size, since growing the vector would move
    // the strings and leave the pointers dangling.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // posix_spawn finds the end of the arguments, and of the environment below, by a null pointer.
    argv.push_back(nullptr);
    std::string rootVariable = "KELVANOR_ROOT=" + root.path();
    std::string homeVariable = "HOME=" + root.path();
    // The child's whole environment: nothing is inherited from the test run, and both variables
    // point into the temporary root.
    char* envp[] = {rootVariable.data(), homeVariable.data(), nullptr};

    ToolRun run;
    pid_t child = 0;
    // posix_spawn returns 0 on success and an error number otherwise, in which case there is no
    // child to wait for.
    if (posix_spawn(&child, KELVANOR_SCAN_TOOL, &actions, nullptr, argv.data(), envp) == 0) {
        int status = 0;
        // Waiting for the end comes before the output files are read, so they are complete by
        // then.
        waitpid(child, &status, 0);
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadHostFile(outPath);
    run.err = ReadHostFile(errPath);
    return run;
}

// Drive D of the initial configuration's world:
//   D:\README.TXT  ~WRL0001.TMP  EMPTY.LOG (0 bytes)  @MAIL.DAT  .hidden.tmp
//   D:\LINK (symbolic link to README.TXT)  D:\PIPE (FIFO, never listed)
//   D:\DOCS\A.TMP  D:\DOCS\NOTES.TXT  D:\DOCS\OLD\B.BAK  D:\RECYCLED\DC1.TXT
// (D is no FAT volume: its RECYCLED folder is one of the user's)
class ScanTool : public ::testing::Test {
protected:
    void SetUp() override {
        WriteInitialConfiguration(root_.host(), layout::kIniPath, "C:\\WINDOWS");
        const DriveBuilder d = root_.Drive('D');
        d.File("README.TXT", "hello").File("~WRL0001.TMP", "x").File("EMPTY.LOG", "");
        d.File("@MAIL.DAT", "x").File(".hidden.tmp", "x").Symlink("LINK", "README.TXT");
        // Neither listed nor counted: the drive's ten files are the six other root entries, the
        // link among them, and the four in the folders.
        ASSERT_EQ(mkfifo((d.HostPath() + "/PIPE").c_str(), 0644), 0);
        d.Dir("DOCS").File("A.TMP", "x").File("NOTES.TXT", "x");
        d.Dir("DOCS/OLD").File("B.BAK", "x");
        d.Dir("RECYCLED").File("DC1.TXT", "x");
    }

    // The paths of the names in directory `relative` of D, in host order.
    Strings Paths(const std::string& relative, Strings names) const {
        const DriveBuilder dir =
            relative.empty() ? root_.Drive('D') : root_.Drive('D').Dir(relative);
        std::string prefix = dir.DrivePath();
        // The drive's root already ends in a backslash and a folder does not, so this gives D:\A
        // and D:\DOCS\A alike, without a doubled separator.
        if (prefix.back() != '\\') {
            prefix += '\\';
        }
        Strings paths;
        // A name that is not in the directory is reported as a failure by InHostOrder, so a
        // mistake in an expected list does not go unnoticed.
        for (const std::string& name : InHostOrder(dir.HostPath(), std::move(names))) {
            paths.push_back(prefix + name);
        }
        return paths;
    }

    // What the walk writes: directories breadth-first, files grouped by
    // directory in directory-list order, each in the host's order.
    Strings ExpectedDirList() const {
        Strings dirs = {"D:\\"};
        for (const std::string& path : Paths("", {"DOCS", "RECYCLED"})) {
            dirs.push_back(path);
        }
        dirs.push_back("D:\\DOCS\\OLD");
        return dirs;
    }
    Strings ExpectedFileList(bool hiddenToo) const {
        Strings rootFiles = {"README.TXT", "~WRL0001.TMP", "EMPTY.LOG", "@MAIL.DAT", "LINK"};
        if (hiddenToo) {
            rootFiles.push_back(".hidden.tmp");
        }
        Strings files = Paths("", rootFiles);
        for (const std::string& dir : ExpectedDirList()) {
            Strings inDir;
            if (dir == "D:\\DOCS") {
                inDir = Paths("DOCS", {"A.TMP", "NOTES.TXT"});
            } else if (dir == "D:\\RECYCLED") {
                inDir = Paths("RECYCLED", {"DC1.TXT"});
            } else if (dir == "D:\\DOCS\\OLD") {
                inDir = Paths("DOCS/OLD", {"B.BAK"});
            }
            files.insert(files.end(), inDir.begin(), inDir.end());
        }
        return files;
    }
    // The initial filters find *.tmp, ~*, empty files, @* and the recycle bin.
    static Strings Found(const Strings& fileList, const std::set<std::string>& selected) {
        Strings found;
        std::copy_if(fileList.begin(), fileList.end(), std::back_inserter(found),
                     [&](const std::string& path) { return selected.count(path) != 0; });
        return found;
    }
    const std::set<std::string> initialSelection_ = {
        "D:\\~WRL0001.TMP", "D:\\EMPTY.LOG", "D:\\@MAIL.DAT", "D:\\.hidden.tmp", "D:\\DOCS\\A.TMP"};

    TempRoot root_;
};

TEST_F(ScanTool, CompleteScanWritesTheWorkFilesAndTheSavedTree) {
    const ToolRun run = RunTool(root_, {"D"});

    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.LastLine(), "directories 4 files 10 found 5");
    const Strings fileList = ExpectedFileList(true);
    EXPECT_EQ(root_.Read(layout::kDirList), JoinLines(ExpectedDirList()));
    EXPECT_EQ(root_.Read(layout::kFileList), JoinLines(fileList));
    EXPECT_EQ(root_.Read(layout::kFoundList), JoinLines(Found(fileList, initialSelection_)));
    EXPECT_EQ(root_.Read("C:\\KELVANOR\\DTree"), JoinLines(ExpectedDirList()));
}

TEST_F(ScanTool, FastScanListsThePlainFilesOfTheSavedTree) {
    ASSERT_EQ(RunTool(root_, {"d"}).exitStatus, 0);
    root_.Drive('D').Dir("LATER").File("LATER.TMP", "x");

    const ToolRun run = RunTool(root_, {"--fast", "D"});

    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.LastLine(), "directories 4 files 9 found 4");
    const Strings fileList = ExpectedFileList(false);
    EXPECT_EQ(root_.Read(layout::kDirList), JoinLines(ExpectedDirList()));
    EXPECT_EQ(root_.Read(layout::kFileList), JoinLines(fileList));
    EXPECT_EQ(root_.Read(layout::kFoundList), JoinLines(Found(fileList, initialSelection_)));
}

TEST_F(ScanTool, OneThreadWritesTheSameWorkFilesAsSeveral) {
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const ToolRun run = RunTool(root_, {"--threads", threads, "D"});

        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.LastLine(), "directories 4 files 10 found 5");
        EXPECT_EQ(root_.Read(layout::kFileList), JoinLines(ExpectedFileList(true)));
        EXPECT_EQ(root_.Read(layout::kFoundList),
                  JoinLines(Found(ExpectedFileList(true), initialSelection_)));
    }
}

TEST_F(ScanTool, DateCriterionAndExclusionsNarrowTheFoundList) {
    // Modified less than 30 days ago (every file was just made), .dat and
    // .zip excluded, by index or by name.
    for (const char* types : {"10,34", ".dat,.ZIP", "DAT,34"}) {
        SCOPED_TRACE(types);
        const ToolRun run = RunTool(root_, {"--date", "2:0:30", "--exclude", types, "D"});

        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.LastLine(), "directories 4 files 10 found 4");
        std::set<std::string> selected = initialSelection_;
        selected.erase("D:\\@MAIL.DAT");
        EXPECT_EQ(root_.Read(layout::kFoundList),
                  JoinLines(Found(ExpectedFileList(true), selected)));
    }
}

// --print and -0 write the found files as host paths, the drive's link
// resolved, for a pipeline; the counts go to standard error.
TEST_F(ScanTool, PrintsTheFoundFilesAsHostPathsForAPipeline) {
    // The blanks in the folder and file names show that paths are printed as they are, without
    // quoting.
    const std::string outside = root_.path() + "/outside folder";
    std::filesystem::create_directories(outside + "/my docs");
    std::ofstream(outside + "/my docs/old notes.tmp") << "x";
    std::ofstream(outside + "/my docs/caf\xe9.tmp") << "y"; // not UTF-8
    std::ofstream(outside + "/kept.txt") << "z";
    root_.LinkDrive('E', outside);
    // The printed paths have the drive's link resolved, and the temporary folder may itself be
    // reached through a link, so the expected paths are resolved as well.
    const std::string real = std::filesystem::canonical(outside).string();
    for (const bool nul : {false, true}) {
        SCOPED_TRACE(nul ? "-0" : "--print");
        const ToolRun run = RunTool(root_, {nul ? "-0" : "--print", "E"});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const char end = nul ? '\0' : '\n';
        std::string expected;
        for (const std::string& path :
             {real + "/my docs/old notes.tmp", real + "/my docs/caf\xe9.tmp"}) {
            // The mark ends each path instead of standing between paths, so the last one has it
            // too.
            expected += path + end;
        }
        std::string printed = run.out;
        // Both files are in one folder: their order is the host's.
        const std::size_t first = printed.find(end);
        // Without this the substr calls below would work with npos.
        ASSERT_NE(first, std::string::npos);
        // Puts the two records into the expected order: the rest of the text goes first, followed
        // by the first record with its end mark, which is why the length is first + 1.
        if (printed.substr(0, first).ends_with("caf\xe9.tmp")) {
            printed = printed.substr(first + 1) + printed.substr(0, first + 1);
        }
        EXPECT_EQ(printed, expected);
        // Two directories are the drive's root and "my docs"; kept.txt is the third file, listed
        // but not found. With the counts on standard error, the output above holds paths and
        // nothing else.
        EXPECT_NE(run.err.find("directories 2 files 3 found 2"), std::string::npos) << run.err;
    }
    // The two output forms exclude each other, so giving both counts as a usage error.
    EXPECT_EQ(RunTool(root_, {"--print", "-0", "E"}).exitStatus, 2);
}

// A home drive with a web project, a git repository, a Python environment
// and the trees of other tools. The walk lists every file; the initial
// filters select none below .git, .hg, .svn, node_modules, site-packages or
// dist-packages, but do select the same kind of files beside them.
TEST(ScanToolSkipList, ListsTheToolTreesButFindsNothingInThem) {
    struct GeneratedFile {
        const char* path; // "/"-separated, below D:
        const char* bytes;
        bool found; // what the initial filters select (*.tmp, ~*, empty, @*, cache)
    };
    const GeneratedFile files[] = {
        {"WEB/package.json", "{}", false},
        {"WEB/.gitkeep", "", false},      // an empty placeholder
        {"WEB/src/cache.py", "x", false}, // only named like a keyword
        {"WEB/dist/build.log", "", true},
        {"WEB/src/index.js~", "x", true},
        {"WEB/.git/HEAD", "ref", false},
        {"WEB/.git/index.lock", "", false},
        {"WEB/.git/objects/~tmp_obj", "x", false},
        {"WEB/node_modules/.package-lock.json", "", false},
        {"WEB/node_modules/lodash/isEmpty.js", "x", false},
        {"WEB/node_modules/lodash/_mapCacheDelete.js", "x", false},
        {"WEB/node_modules/lodash/@types.tmp", "x", false},
        {"WEB/node_modules_old/a.tmp", "x", true},
        {"WEB/my.git/NOTES.TMP", "x", true},
        {"VENV/lib/python3.12/site-packages/pip/_internal/cache.py", "x", false},
        {"VENV/lib/python3.12/site-packages/pip/__init__.py", "", false},
        {"VENV/lib/python3.12/site-packages/x-1.0.dist-info/REQUESTED", "", false},
        {"VENV/lib/python3.12/old-site-packages/REQUESTED", "", true},
        {"USR/lib/python3/dist-packages/apt/cache.py", "x", false},
        {"OLDREPO/.HG/store/undo.tmp", "x", false},
        {"OLDREPO/.HG/EMPTY", "x", false},
        {"OLDREPO/.hgignore", "", false},
        {"OLDREPO/hg-export.tmp", "x", true},
        {"CHECKOUT/.Svn/tmp/svn-1.tmp", "", false},
        {"CHECKOUT/README", "x", false},
    };
    TempRoot root;
    WriteInitialConfiguration(root.host(), layout::kIniPath, "C:\\WINDOWS");
    std::set<std::string> directories = {"D:\\"};
    std::set<std::string> listed;
    std::set<std::string> selected;
    for (const GeneratedFile& file : files) {
        const std::string path = file.path;
        const std::size_t slash = path.rfind('/');
        root.Drive('D').Dir(path.substr(0, slash)).File(path.substr(slash + 1), file.bytes);
        std::string drivePath = "D:\\" + path;
        std::replace(drivePath.begin(), drivePath.end(), '/', '\\');
        for (std::size_t at = drivePath.find('\\', 3); at != std::string::npos;
             at = drivePath.find('\\', at + 1)) {
            directories.insert(drivePath.substr(0, at));
        }
        listed.insert(drivePath);
        if (file.found) {
            selected.insert(drivePath);
        }
    }

    const ToolRun run = RunTool(root, {"D"});

    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.LastLine(), "directories " + std::to_string(directories.size()) + " files " +
                                  std::to_string(listed.size()) + " found " +
                                  std::to_string(selected.size()));
    const Strings dirList = WorkLines(root, layout::kDirList);
    EXPECT_EQ(std::set<std::string>(dirList.begin(), dirList.end()), directories);
    const Strings fileList = WorkLines(root, layout::kFileList);
    EXPECT_EQ(std::set<std::string>(fileList.begin(), fileList.end()), listed);
    Strings found;
    std::copy_if(fileList.begin(), fileList.end(), std::back_inserter(found),
                 [&](const std::string& path) { return selected.count(path) != 0; });
    EXPECT_EQ(root.Read(layout::kFoundList), JoinLines(found));
}

// On request --explain also tells each listed file that a filter selects but
// a protection keeps, with the filter and the protection's words, and each
// protection's files on standard error.
TEST(ScanToolExplain, ListsWhatTheProtectionsKeptOnRequest) {
    TempRoot root;
    WriteInitialConfiguration(root.host(), layout::kIniPath, "C:\\WINDOWS");
    const DriveBuilder d = root.Drive('D');
    d.Dir("projects/bzr/.bzr").File("branch-format", "Bazaar-NG meta directory\n");
    d.Dir("projects/bzr").File("old.tmp", "tracked, for all this program knows");
    d.Dir("WEB/node_modules/x").File("fixture.tmp", "the package's");
    d.Dir("WEB").File(".keep", "").File("LOCK", "").File("out.tmp", "junk");
    Strings kept = {
        "D:\\WEB\\.keep\tempty\tkept: an empty placeholder",
        "D:\\WEB\\LOCK\tempty\tkept: an empty lock file",
        "D:\\projects\\bzr\\old.tmp\t*.tmp\tkept: in a Bazaar working copy",
        "D:\\WEB\\node_modules\\x\\fixture.tmp\t*.tmp\tkept: in a folder that version control "
        "or a package manager owns",
    };
    bool mercurial = false;
    {
        const std::string hg = d.Dir("projects/hg").HostPath();
        d.Dir("projects/hg").File("old.tmp", "tracked").File("empty.conf", "");
        const std::string command = "cd '" + hg +
                                    "' && HGRCPATH= HGUSER=Ann hg init -q && hg add -q && "
                                    "HGRCPATH= HGUSER=Ann hg commit -q -m first";
        mercurial =
            std::system(
                ("command -v hg >/dev/null && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
        if (mercurial) {
            kept.push_back("D:\\projects\\hg\\old.tmp\t*.tmp\tkept: tracked by Mercurial");
            kept.push_back("D:\\projects\\hg\\empty.conf\tempty\tkept: tracked by Mercurial");
        }
    }

    const ToolRun plain = RunTool(root, {"--explain", "D"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(plain.out.find("kept: "), std::string::npos);
    const ToolRun run = RunTool(root, {"--explain", "--kept", "D"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(plain.out)) << "the found files come first, as without --kept";
    std::istringstream lines(run.out.substr(plain.out.size()));
    std::set<std::string> told;
    for (std::string line; std::getline(lines, line);) {
        // Mercurial's own empty files in .hg are kept as its tree's.
        if (line.starts_with("D:\\projects\\hg\\.hg\\")) {
            EXPECT_TRUE(line.ends_with("\tkept: in a folder that version control or a package "
                                       "manager owns"))
                << line;
            continue;
        }
        told.insert(line);
    }
    EXPECT_EQ(told, std::set<std::string>(kept.begin(), kept.end()));
    EXPECT_NE(plain.out.find("D:\\WEB\\out.tmp\t*.tmp\t"), std::string::npos);
    for (const std::string& total :
         {std::string("kept: an empty placeholder\t1 file\n"),
          std::string("kept: in a Bazaar working copy\t1 file\n"),
          std::string(mercurial ? "kept: tracked by Mercurial\t2 files\n" : "")}) {
        EXPECT_NE(run.err.find(total), std::string::npos) << total << run.err;
    }
    // A fast scan lists the plain files only, but finds the working copies
    // all the same: the listing notes every name of a folder it reads.
    const ToolRun fast = RunTool(root, {"--fast", "--explain", "--kept", "D"});
    ASSERT_EQ(fast.exitStatus, 0) << fast.err;
    EXPECT_NE(fast.out.find("D:\\projects\\bzr\\old.tmp\t*.tmp\tkept: in a Bazaar working copy\n"),
              std::string::npos)
        << fast.out;
    // The found list is the same with and without the kept files told.
    EXPECT_EQ(plain.err.substr(plain.err.rfind("directories")),
              run.err.substr(run.err.rfind("directories")));
}

// Without a limit every directory is listed; with one the scan stops at the
// directory that takes the last place, says so and exits with status 3.
TEST_F(ScanTool, AScanAtItsDirectoryLimitSaysSoAndExitsWithStatus3) {
    const Strings all = ExpectedDirList();
    // The drive has four directories. Limits 1 and 2 cut the walk short, 4 is met exactly and
    // still counts as reached, and 5 is not reached.
    for (const int limit : {1, 2, 4, 5}) {
        SCOPED_TRACE(limit);
        const ToolRun run = RunTool(root_, {"--max-directories", std::to_string(limit), "D"});
        const bool reached = limit <= static_cast<int>(all.size());
        EXPECT_EQ(run.exitStatus, reached ? 3 : 0) << run.err;
        // A limited scan lists the first entries of the full breadth-first list. The minimum keeps
        // limit 5 from running past the four there are.
        const Strings listed(all.begin(), all.begin() + std::min<std::size_t>(limit, all.size()));
        EXPECT_EQ(root_.Read(layout::kDirList), JoinLines(listed));
        // rfind with position 0 can match only at the start, so this is a prefix test. The blank
        // after the number keeps 1 from matching 10.
        EXPECT_EQ(run.LastLine().rfind("directories " + std::to_string(listed.size()) + " ", 0), 0u)
            << run.out;
        // The message must appear when the limit is reached and must be absent when it is not;
        // comparing with reached checks both.
        EXPECT_EQ(run.err.find("stopped at the limit of " + std::to_string(limit) +
                               " directories") != std::string::npos,
                  reached)
            << run.err;
    }
}

// One scan of a system root at a time: while another process scans, the
// tool says which and leaves the work files alone, or waits with --wait.
TEST_F(ScanTool, WhileAnotherScanRunsSaysWhichProcessOrWaitsForIt) {
    root_.Write(layout::kFileList, "another scan's list\r\n");
    platform::RootLock other;
    ASSERT_EQ(other.Take(root_.host(), scan::kScanLock, false), 0);

    const ToolRun refused = RunTool(root_, {"D"});
    EXPECT_EQ(refused.exitStatus, 4);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("(process " + std::to_string(getpid()) + ")"), std::string::npos)
        << refused.err;
    EXPECT_EQ(root_.Read(layout::kFileList), "another scan's list\r\n");

    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Release();
    });
    const ToolRun waited = RunTool(root_, {"--wait", "D"});
    release.join();
    EXPECT_EQ(waited.exitStatus, 0) << waited.err;
    EXPECT_EQ(waited.LastLine(), "directories 4 files 10 found 5");
}

// A scan lock that cannot be taken for any reason but another scan holding
// it stops the tool before it writes anything: status 1 and why. The entry in
// its place is left as it is; a FIFO is never opened (the tool would wait).
TEST_F(ScanTool, AScanLockThatCannotBeTakenStopsTheScanAndSaysWhy) {
    struct Case {
        const char* what;
        void (*spoil)(const std::string& lock, const std::string& elsewhere);
        const char* why;
    };
    const Case cases[] = {
        {"a directory",
         [](const std::string& lock, const std::string&) {
             std::filesystem::create_directory(lock);
         },
         "it is a directory, not a plain file"},
        {"a FIFO",
         [](const std::string& lock, const std::string&) {
             ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
         },
         "it is not a plain file (a FIFO, a socket or a device)"},
        {"a link to a file elsewhere",
         [](const std::string& lock, const std::string& elsewhere) {
             std::ofstream(elsewhere) << "not a lock";
             std::filesystem::create_symlink(elsewhere, lock);
         },
         "it is a symbolic link, which is never followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        WriteInitialConfiguration(root.host(), layout::kIniPath, "C:\\WINDOWS");
        root.Drive('D').File("A.TMP", "x");
        root.Write(layout::kFileList, "an earlier scan's list\r\n");
        const std::string lock = root.path() + "/scan.lock";
        const std::string elsewhere = root.path() + "/elsewhere";
        c.spoil(lock, elsewhere);

        const ToolRun run = RunTool(root, {"D"});

        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kelvanor-scan: cannot take the scan lock " + lock + ": " + c.why +
                               "; no scan runs without it\n");
        EXPECT_EQ(root.Read(layout::kFileList), "an earlier scan's list\r\n");
        EXPECT_FALSE(root.Exists(layout::kFoundList));
        EXPECT_FALSE(root.Exists(layout::TreeFileName('D')));
        if (std::filesystem::exists(elsewhere)) {
            EXPECT_EQ(ReadHostFile(elsewhere), "not a lock");
        }
    }
}

// A work file that cannot be written is told by its drive path and the
// errno's text, with status 1: a read-only install folder (a read-only tmpfs
// where the tests may mount one, else a folder without write permission) and
// a full disk (a tmpfs, root only).
TEST_F(ScanTool, AWorkFileThatCannotBeWrittenIsToldByItsPathAndError) {
    const std::string install = root_.HostPath("C:\\KELVANOR");
    struct Case {
        const char* what;
        bool fast;
        bool readOnly;
        long long freePages; // on a full disk
        const char* told;    // after "kelvanor-scan: ", before ": <the errno's text>"
        int error;           // where the folder is read-only: the mount's error
    };
    const Case cases[] = {
        {"read-only, complete scan", false, true, 0,
         "could not write the file list C:\\KELVANOR\\SELFIL.XLT", EROFS},
        {"read-only, fast scan", true, true, 0,
         "could not copy the saved tree C:\\KELVANOR\\DTree to the directory list "
         "C:\\KELVANOR\\SELDIR.XLT",
         EROFS},
        {"full, the file list does not fit", false, false, 0,
         "could not write the file list C:\\KELVANOR\\SELFIL.XLT", ENOSPC},
        {"full, the found list does not fit", false, false, 2,
         "could not write the found list C:\\KELVANOR\\FNDFIL.XLT", ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ScratchMount> disk;
        disk.emplace(install, "size=256k");
        int error = c.error;
        if (!disk->mounted()) {
            disk.reset();
            if (!c.readOnly) {
                std::cout << "[ SKIPPED  ] " << c.what << ": "
                          << "a full disk is a tmpfs, and "
                          << "mounting one needs root\n";
                continue;
            }
            error = EACCES; // the folder's permissions refuse the write instead
        }
        WriteInitialConfiguration(root_.host(), layout::kIniPath, "C:\\WINDOWS");
        if (c.fast) {
            ASSERT_EQ(RunTool(root_, {"D"}).exitStatus, 0);
            std::filesystem::remove(root_.HostPath(layout::kDirList));
            std::filesystem::remove(root_.HostPath(layout::kFileList));
            std::filesystem::remove(root_.HostPath(layout::kFoundList));
        }
        if (c.readOnly) {
            if (disk) {
                ASSERT_TRUE(disk->MakeReadOnly());
            } else {
                std::filesystem::permissions(install, std::filesystem::perms(0555),
                                             std::filesystem::perm_options::replace);
            }
        } else {
            struct statvfs fs {};
            ASSERT_EQ(statvfs(install.c_str(), &fs), 0);
            const long long fill = static_cast<long long>(fs.f_bavail) - c.freePages;
            ASSERT_GE(fill, 0);
            std::ofstream(install + "/FILLER")
                << std::string(static_cast<std::size_t>(fill * fs.f_frsize), 'f');
        }

        const ToolRun run = RunTool(root_, c.fast ? Strings{"--fast", "D"} : Strings{"D"});

        if (disk) {
            disk.reset();
        } else {
            std::filesystem::permissions(install, std::filesystem::perms(0755),
                                         std::filesystem::perm_options::replace);
        }
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_EQ(run.err,
                  std::string("kelvanor-scan: ") + c.told + ": " + std::strerror(error) + "\n");
    }
}

TEST(ScanToolWithoutConfiguration, TellsTheUserToStartTheProgramOnce) {
    // A plain root without the fixture's SetUp, so there is no configuration file, although the
    // drive and a file on it exist.
    TempRoot root;
    root.Drive('D').File("A.TMP", "a");
    const ToolRun run = RunTool(root, {"D"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("start zr-kelvanor once"), std::string::npos) << run.err;
}

TEST_F(ScanTool, FastScanWithoutSavedTreeFails) {
    // The fixture has written a configuration, but no complete scan has run, so only the saved
    // tree is missing.
    const ToolRun run = RunTool(root_, {"--fast", "D"});

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
    // The tool fails before it creates a work file, so none is left behind to be taken for a
    // result.
    EXPECT_FALSE(root_.Exists(layout::kFileList));
}

TEST_F(ScanTool, BadArgumentsGetTheUsageAndStatus2) {
    const std::vector<Strings> cases = {
        {},
        {"D", "E"},
        {"DD"},
        {"1"},
        {"--fast"},
        {"--bogus", "D"},
        {"--date", "3:0:0", "D"},
        {"--date", "1:2", "D"},
        {"--date", "1:2:361", "D"},
        {"--date", "D"},
        {"--exclude", "35", "D"},
        {"--exclude", "0", "D"},
        {"--exclude", "1,,2", "D"},
        {"--exclude", ".exe2", "D"},
        {"--exclude", ".", "D"},
        {"--threads", "0", "D"},
        {"--threads", "65", "D"},
        {"--threads", "D"},
        {"--max-directories", "0", "D"},
        {"--max-directories", "-1", "D"},
        {"--max-directories", "1000000000", "D"},
        {"--max-directories", "D"},
        {"--kept", "D"},
        {"--print", "--kept", "D"},
    };
    for (const Strings& arguments : cases) {
        std::string shown;
        for (const std::string& word : arguments) {
            shown += word + " ";
        }
        SCOPED_TRACE(shown);
        const ToolRun run = RunTool(root_, arguments);
        EXPECT_EQ(run.exitStatus, 2);
        // One line of what is wrong and the pointer to --help, not the usage.
        EXPECT_TRUE(run.err.starts_with("kelvanor-scan: ")) << run.err;
        EXPECT_TRUE(run.err.ends_with("\nTry 'kelvanor-scan --help' for more information.\n"))
            << run.err;
        EXPECT_EQ(run.err.find("usage:"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(root_.Exists(layout::kFileList));
}

} // namespace
} // namespace kelvanor::test
