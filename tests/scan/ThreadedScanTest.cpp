// SPDX-License-Identifier: GPL-3.0-or-later
// A scan on several threads writes the same work files, byte for byte, as a
// scan on one thread: the same trees are scanned both ways and compared.

#include "core/Config.h"
#include "core/InstallLayout.h"
#include "platform/Clock.h"
#include "platform/TextFile.h"
#include "scan/Matcher.h"
#include "scan/ScanDriver.h"
#include "scan/ScanTestSupport.h"
#include "scan/Walk.h"
#include "support/CountingProgress.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvanor::test {
namespace {

namespace fs = std::filesystem;

using scan::CountingProgress;
using scan::MatchSettings;
using scan::RunScan;
using scan::SaveTree;
using scan::ScanRequest;
using scan::ScanResult;
using scan::WalkDrive;
using scan::WalkOptions;
using Strings = std::vector<std::string>;

constexpr ScanMode kComplete = ScanMode::Complete;
constexpr ScanMode kFast = ScanMode::Fast;
// Thread counts compared with one thread; 8 is more than the tests' machines
// have cores, so helpers run ahead and fall behind in every order.
constexpr int kSeveralThreads[] = {2, 3, 8};

// The three work files and the counts of one scan.
struct ScanOutput {
    std::string dirList;
    std::string fileList;
    std::string foundList;
    long long dirCount = 0;
    long long fileCount = 0;
    int foundCount = 0;
};

ScanOutput Scan(const TempRoot& root, char letter, ScanMode scanMode, int threads,
                const scan::Clock& clock, const MatchSettings& match = {}) {
    ScanRequest request;
    request.driveLetter = letter;
    request.scanMode = scanMode;
    request.match = match;
    request.match.windowsDir = "C:\\WINDOWS";
    request.threads = threads;
    CountingProgress progress;
    const ScanResult result = RunScan(root.host(), request, progress, clock);
    return {root.Read(layout::kDirList),
            root.Read(layout::kFileList),
            root.Read(layout::kFoundList),
            result.dirCount,
            result.fileCount,
            result.foundCount};
}

void ExpectSameOutput(const ScanOutput& one, const ScanOutput& several) {
    EXPECT_EQ(several.dirList, one.dirList);
    EXPECT_EQ(several.fileList, one.fileList);
    EXPECT_EQ(several.foundList, one.foundList);
    EXPECT_EQ(several.dirCount, one.dirCount);
    EXPECT_EQ(several.fileCount, one.fileCount);
    EXPECT_EQ(several.foundCount, one.foundCount);
}

// Drive D: four levels of directories of uneven width, with everything the
// walk and the matcher tell apart: hidden entries, links to files and
// directories, a dangling link, a FIFO, a name that cannot stand in a path,
// empty, read-only and dated files, tool trees, and one directory whose names
// are too many to be held ahead of the writer.
class ThreadedScan : public ::testing::Test {
protected:
    void SetUp() override {
        WriteInitialConfiguration(root_.host(), layout::kIniPath, "C:\\WINDOWS");
        const DriveBuilder d = root_.Drive('D');
        const DriveBuilder outside = root_.Drive('E').Dir("OUTSIDE");
        outside.File("VICTIM.TMP", "v");
        int made = 0;
        auto files = [&](const DriveBuilder& dir, int count) {
            static const char* const kNames[] = {"REPORT%d.DOC",  "~WRL%d.TMP",   "NOTES %d.TXT",
                                                 ".hidden%d.ini", "@MAIL%d.EML",  "Été %d.html",
                                                 "DATA%d.DAT",    "PAGE%d.HTML~", "OLD%d.BAK"};
            for (int i = 0; i < count; ++i, ++made) {
                char name[64];
                std::snprintf(name, sizeof name, kNames[made % 9], made);
                dir.File(name, made % 7 == 0 ? "" : "contents");
                if (made % 11 == 0) {
                    dir.Chmod(name, 0444);
                }
                if (made % 5 == 0) {
                    SetLocalDate(dir.HostPath() + "/" + name, 1998, 1 + made % 3, 1 + made % 28);
                }
            }
        };
        files(d, 7);
        for (int top = 0; top < 9; ++top) {
            const DriveBuilder t = d.Dir((top % 4 == 0 ? ".TOP" : "TOP") + std::to_string(top));
            files(t, top % 3 * 4);
            for (int mid = 0; mid < top + 2; ++mid) {
                const DriveBuilder m = t.Dir("MID" + std::to_string(mid));
                files(m, (top + mid) % 5);
                for (int low = 0; low < (top + mid) % 4; ++low) {
                    files(m.Dir("LOW" + std::to_string(low) + "/DEEP"), 3);
                }
            }
        }
        const DriveBuilder links = d.Dir("LINKS");
        links.Symlink("TO_OUTSIDE", outside.HostPath());
        links.Symlink("TO_FILE.TMP", d.HostPath() + "/TOP1");
        links.Symlink("DANGLING", "/nonexistent/kelvanor");
        links.File("BACK\\SLASH.TMP", "b");
        ASSERT_EQ(mkfifo((links.HostPath() + "/PIPE.TMP").c_str(), 0644), 0);
        d.Dir("SRC/.git/objects").File("index.lock", "").File("ORIG_HEAD~", "x");
        d.Dir("SRC/node_modules/pkg").File("cache.tmp", "");
        const DriveBuilder crowded = d.Dir("CROWDED");
        for (int i = 0; i < 1500; ++i) {
            crowded.File("a rather long file name to fill the listing " + std::to_string(i) +
                             (i % 50 == 0 ? ".tmp" : ".txt"),
                         i % 97 == 0 ? "" : "x");
        }
        crowded.Dir("BELOW").File("LAST.TMP", "l");
    }

    TempRoot root_;
    // The date of the test run, read once, so both scans see the same day.
    const scan::Clock today_ = [day = platform::Today()] { return day; };
};

TEST_F(ThreadedScan, CompleteScanWritesTheSameWorkFilesOnEveryNumberOfThreads) {
    const ScanOutput one = Scan(root_, 'D', kComplete, 1, today_);
    ASSERT_GT(one.fileCount, 1600);
    ASSERT_GT(one.foundCount, 100);
    EXPECT_EQ(one.fileList.find("VICTIM"), std::string::npos);
    for (int threads : kSeveralThreads) {
        SCOPED_TRACE(threads);
        ExpectSameOutput(one, Scan(root_, 'D', kComplete, threads, today_));
    }
}

TEST_F(ThreadedScan, FastScanWritesTheSameWorkFilesOnEveryNumberOfThreads) {
    Scan(root_, 'D', kComplete, 1, today_);
    ASSERT_EQ(SaveTree(root_.host(), 'D'), 0);
    // A directory of the saved tree that is gone, and one replaced by a link.
    fs::rename(root_.HostPath("D:\\TOP2"), root_.HostPath("D:\\TOP2.OLD"));
    fs::rename(root_.HostPath("D:\\TOP3"), root_.HostPath("D:\\TOP3.OLD"));
    fs::create_directory_symlink(root_.HostPath("E:\\OUTSIDE"), root_.HostPath("D:\\TOP3"));

    const ScanOutput one = Scan(root_, 'D', kFast, 1, today_);
    ASSERT_GT(one.fileCount, 1500);
    EXPECT_EQ(one.fileList.find("VICTIM"), std::string::npos);
    for (int threads : kSeveralThreads) {
        SCOPED_TRACE(threads);
        ExpectSameOutput(one, Scan(root_, 'D', kFast, threads, today_));
    }
}

TEST_F(ThreadedScan, DateCriterionAndExclusionsGiveTheSameFoundList) {
    MatchSettings match;
    match.dateCriterion = {true, DateKind::Modified, Comparison::More,
                           30};    // modified more than 30 days back
    match.excludeFlags[10] = true; // .dat
    const scan::Clock clock = FixedClock(1998, 6, 1);
    const ScanOutput one = Scan(root_, 'D', kComplete, 1, clock, match);
    ASSERT_GT(one.foundCount, 10);
    ASSERT_LT(one.foundCount, one.fileCount / 4);
    for (int threads : kSeveralThreads) {
        SCOPED_TRACE(threads);
        ExpectSameOutput(one, Scan(root_, 'D', kComplete, threads, clock, match));
    }
}

// The clock is asked on the writer's thread, in file-list order and as often
// as on one thread, even when the day changes in the middle of the matching
// and the helpers guessed the old day.
TEST(ThreadedMatch, AsksTheClockInFileListOrderAsOftenAsOneThreadDoes) {
    TempRoot root;
    const DriveBuilder d = root.Drive('D');
    for (int i = 0; i < 600; ++i) {
        const std::string name = "F" + std::to_string(i) + (i % 3 == 0 ? ".TXT" : ".TMP");
        d.File(name, "x");
        SetLocalDate(d.HostPath() + "/" + name, 1998, 3, 5 + i % 2);
    }
    // Long enough for the helpers to run far ahead with the day they last saw.
    constexpr int kLines = 12000;
    std::string fileList;
    for (int i = 0; i < kLines; ++i) {
        fileList += "D:\\F" + std::to_string(i % 600) + (i % 600 % 3 == 0 ? ".TXT" : ".TMP");
        fileList += "\r\n";
    }
    root.Write("C:\\KELVANOR\\LIST.XLT", fileList);
    WriteConfig(root, {"FILTER00=A,*.tmp", "FILTER01=A,today"});
    MatchSettings settings;
    settings.windowsDir = "C:\\WINDOWS";
    settings.dateCriterion = {true, DateKind::Modified, Comparison::Equal, 0}; // modified today
    settings.fileCount = kLines;

    struct Run {
        std::string found;
        int count = 0;
        int asks = 0;
    };
    auto match = [&](int threads) {
        settings.threads = threads;
        Run run;
        // Midnight passes at the 4,000th question, and again at the 9,000th.
        const scan::Clock clock = [&run] {
            ++run.asks;
            return platform::LocalDate{1998, 3, run.asks < 4000 ? 5 : run.asks < 9000 ? 6 : 7};
        };
        CountingProgress progress;
        run.count =
            scan::MatchFiles(root.host(), "C:\\KELVANOR\\LIST.XLT", settings, progress, clock);
        run.found = root.Read(layout::kFoundList);
        return run;
    };
    const Run one = match(1);
    // "today" once a line; the criterion once more for a .TMP that *.tmp selects.
    EXPECT_EQ(one.asks, kLines + kLines / 3 * 2);
    ASSERT_GT(one.count, 1000);
    ASSERT_LT(one.count, 6000);
    for (int threads : kSeveralThreads) {
        SCOPED_TRACE(threads);
        const Run several = match(threads);
        EXPECT_EQ(several.found, one.found);
        EXPECT_EQ(several.count, one.count);
        EXPECT_EQ(several.asks, one.asks);
    }
}

// A temporary host folder, in memory where the host has /dev/shm.
class ScratchFolder {
public:
    ScratchFolder() {
        const bool inMemory = fs::is_directory("/dev/shm");
        std::string pattern = inMemory ? "/dev/shm/kelvanor-XXXXXX" : "/tmp/kelvanor-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct WalkOutput {
    long long dirCount = 0;
    std::string dirList;
    std::string fileList;
};

WalkOutput Walk(const TempRoot& root, char letter, int threads, long long maxDirectories = 0) {
    CountingProgress progress;
    WalkOutput output;
    output.dirCount =
        WalkDrive(root.host(), letter, progress, WalkOptions{threads, maxDirectories});
    output.dirList = root.Read(layout::kDirList);
    output.fileList = root.Read(layout::kFileList);
    return output;
}

// A directory table of the original system's capacity fills in the middle of
// a directory of the second level, while helpers list directories far ahead
// of the writer.
TEST(ThreadedWalk, CutsAtTheSameEntryWhenTheDirectoryTableFills) {
    TempRoot root;
    const ScratchFolder scratch;
    root.LinkDrive('E', scratch.path());
    const std::string hostRoot = root.Drive('E').HostPath();
    for (int top = 0; top < 10; ++top) {
        const std::string topPath = hostRoot + "/T" + std::to_string(top);
        ASSERT_EQ(mkdir(topPath.c_str(), 0755), 0);
        for (int sub = 0; sub < 3100; ++sub) {
            const std::string subPath = topPath + "/S" + std::to_string(sub);
            ASSERT_EQ(mkdir(subPath.c_str(), 0755), 0);
            if (sub % 100 == 0) {
                root.Drive('E').Dir("T" + std::to_string(top)).File("F" + std::to_string(sub));
            }
        }
        root.Drive('E').Dir("T" + std::to_string(top) + "/S1").File("NEVER.TXT");
    }
    root.Drive('E').File("ROOT.TXT");

    const WalkOutput one = Walk(root, 'E', 1, 29999);
    ASSERT_EQ(one.dirCount, 29999);
    EXPECT_EQ(one.fileList.find("NEVER"), std::string::npos);
    for (int threads : kSeveralThreads) {
        SCOPED_TRACE(threads);
        const WalkOutput several = Walk(root, 'E', threads, 29999);
        EXPECT_EQ(several.dirCount, one.dirCount);
        EXPECT_EQ(several.dirList, one.dirList);
        EXPECT_EQ(several.fileList, one.fileList);
    }
}

// Runs the walk as the unprivileged user 65534 in a child process where this
// runs as root (permissions would not apply to root), and reads the output.
WalkOutput WalkAsUnprivilegedUser(const TempRoot& root, char letter, int threads) {
    if (!RunningAsRoot()) {
        return Walk(root, letter, threads);
    }
    const pid_t child = fork();
    if (child == 0) {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
            _exit(255);
        }
        CountingProgress progress;
        _exit(WalkDrive(root.host(), letter, progress, WalkOptions{threads}) == 0 ? 254 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return {0, root.Read(layout::kDirList), root.Read(layout::kFileList)};
}

TEST(ThreadedWalk, PassesOverTheSameUnreadableDirectories) {
    TempRoot root;
    fs::permissions(root.path(), fs::perms(0755));
    fs::permissions(root.HostPath("C:\\KELVANOR"), fs::perms(0777));
    const DriveBuilder d = root.Drive('D');
    for (int i = 0; i < 12; ++i) {
        const std::string name = "DIR" + std::to_string(i);
        d.Dir(name + "/SUB").File("DEEP.TXT", "d");
        d.Dir(name).File("IN.TXT", "i");
        if (i % 4 == 2) {
            d.Dir(name).Chmod("SUB", 0300); // entered but not listed
        }
        if (i % 3 == 1) {
            d.Chmod(name, 0); // closed to its owner too, where the tests are no root
        }
    }

    const WalkOutput one = WalkAsUnprivilegedUser(root, 'D', 1);
    EXPECT_EQ(one.fileList.find("DIR1\\"), std::string::npos);
    EXPECT_NE(one.fileList.find("D:\\DIR0\\SUB\\DEEP.TXT"), std::string::npos);
    for (int threads : kSeveralThreads) {
        SCOPED_TRACE(threads);
        const WalkOutput several = WalkAsUnprivilegedUser(root, 'D', threads);
        EXPECT_EQ(several.dirList, one.dirList);
        EXPECT_EQ(several.fileList, one.fileList);
    }
}

// Replaces a directory by a link to a folder outside the drive when the walk
// has found a given number of directories.
class SwappingProgress : public CountingProgress {
public:
    SwappingProgress(const TempRoot& root, int atStep) : root_(root), atStep_(atStep) {}
    void SetValue(long long value) override {
        CountingProgress::SetValue(value);
        if (++steps_ == atStep_) {
            fs::rename(root_.HostPath("D:\\SWAP"), root_.HostPath("D:\\SWAP.OLD"));
            fs::create_directory_symlink(root_.HostPath("E:\\OUTSIDE"), root_.HostPath("D:\\SWAP"));
        }
    }

private:
    const TempRoot& root_;
    int atStep_;
    int steps_ = 0;
};

TEST(ThreadedWalk, NeverEntersADirectorySwappedForALinkDuringTheWalk) {
    for (int threads : {1, 2, 8}) {
        for (int atStep : {1, 5, 40}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, swapped at step " +
                         std::to_string(atStep));
            TempRoot root;
            root.Drive('E').Dir("OUTSIDE/INNER").File("VICTIM.TXT", "v");
            const DriveBuilder d = root.Drive('D');
            for (int i = 0; i < 30; ++i) {
                d.Dir("A" + std::to_string(i) + "/B").File("F.TXT", "f");
            }
            d.Dir("SWAP/INNER").File("OWN.TXT", "o");
            SwappingProgress progress(root, atStep);

            WalkDrive(root.host(), 'D', progress, WalkOptions{threads});

            const std::string fileList = root.Read(layout::kFileList);
            EXPECT_EQ(fileList.find("VICTIM"), std::string::npos);
            EXPECT_NE(fileList.find("D:\\A29\\B\\F.TXT"), std::string::npos);
            for (const std::string& line : WorkLines(root, layout::kDirList)) {
                EXPECT_TRUE(line.starts_with("D:\\")) << line;
            }
        }
    }
}

} // namespace
} // namespace kelvanor::test
