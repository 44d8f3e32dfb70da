// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "platform/FileSystem.h"
#include "platform/ScratchMount.h"
#include "scan/ScanDriver.h"
#include "scan/ScanTestSupport.h"
#include "support/CountingProgress.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kelvanor::test {
namespace {

namespace fs = std::filesystem;

using scan::CountingProgress;
using scan::RunScan;
using scan::SaveTree;
using scan::ScanOutcome;
using scan::ScanRequest;
using scan::ScanResult;
using Strings = std::vector<std::string>;

// The two modes differ in where the directories come from: the complete scan walks the drive and
// writes the directory list, while the fast scan takes its directories from the tree that SaveTree
// stored earlier. A test of the fast scan therefore runs a complete scan and SaveTree first, or
// writes the saved tree itself.
constexpr ScanMode kComplete = ScanMode::Complete;
constexpr ScanMode kFast = ScanMode::Fast;

// Fields not set here keep their defaults. The Windows folder is the one that SetUp also writes
// into the configuration file.
ScanRequest Request(char letter, ScanMode scanMode) {
    ScanRequest request;
    request.driveLetter = letter;
    request.scanMode = scanMode;
    request.match.windowsDir = "C:\\WINDOWS";
    return request;
}

// Drive D with 40 directories (the root and 39 below it, two levels deep)
// and 500 files, of which the initial filters find three: 10, 0 and 2048
// bytes long.
class ScanPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        WriteInitialConfiguration(root_.host(), layout::kIniPath, "C:\\WINDOWS");
        const DriveBuilder d = root_.Drive('D');
        // The order is fixed: index 0 is the root, and for each i the indices 3i+1, 3i+2 and 3i+3
        // are TOPi, its MID and its LOW. With 13 tops that gives 1 + 13 * 3 = 40.
        std::vector<DriveBuilder> dirs = {d};
        for (int i = 0; i < 13; ++i) {
            const DriveBuilder top = d.Dir("TOP" + std::to_string(i));
            dirs.push_back(top);
            dirs.push_back(top.Dir("MID"));
            dirs.push_back(top.Dir("MID/LOW"));
        }
        // The indices 5, 17 and 39 below rely on this size. A fatal failure in SetUp also keeps
        // the test body from running.
        ASSERT_EQ(dirs.size(), 40u);
        int made = 0;
        // Files are dealt out in turn, wrapping after the last directory: 497 = 12 * 40 + 17, so
        // the first 17 directories get 13 files and the others 12. The running number keeps the
        // names unique across the drive.
        for (std::size_t i = 0; made < 497; i = (i + 1) % dirs.size()) {
            dirs[i].File("F" + std::to_string(made++) + ".TXT", "text");
        }
        // The three files to be found lie in TOP1\MID (5 = 3 * 1 + 2), TOP5\MID (17 = 3 * 5 + 2)
        // and TOP12\MID\LOW (39 = 3 * 12 + 3). None is below TOP0, the directory that later tests
        // replace or mount over. The totals expected elsewhere, 500 files and 2058 bytes, include
        // these three.
        dirs[5].File("A.TMP", std::string(10, 'a'));
        dirs[17].File("NOTHING.DAT", "");
        dirs[39].File("~$B.DOC", std::string(2048, 'b'));
    }
    // GoogleTest builds a new fixture for each test, so changes made to the drive or the work
    // files do not reach the next test.
    TempRoot root_;
};

TEST_F(ScanPipeline, CompleteScanCountsDirectoriesFilesAndFoundFiles) {
    CountingProgress progress;
    const ScanResult result =
        RunScan(root_.host(), Request('D', kComplete), progress, FixedClock(1998, 3, 5));

    EXPECT_EQ(result.outcome, ScanOutcome::Matched);
    EXPECT_EQ(result.dirCount, 40);
    EXPECT_EQ(result.fileCount, 500);
    EXPECT_EQ(result.foundCount, 3);
    EXPECT_TRUE(result.foundListExists);

    // The found list holds the three files in file-list order; their lengths
    // add up to the List size.
    const Strings fileList = WorkLines(root_, layout::kFileList);
    Strings expected;
    // The expected list is filtered out of the scan's own file list, so the test checks the order
    // of the found list without assuming in which order the host returns directory entries.
    std::copy_if(fileList.begin(), fileList.end(), std::back_inserter(expected),
                 [](const std::string& path) {
                     return path.ends_with("A.TMP") || path.ends_with("NOTHING.DAT") ||
                            path.ends_with("~$B.DOC");
                 });
    const Strings found = WorkLines(root_, layout::kFoundList);
    EXPECT_EQ(found, expected);
    std::uint64_t total = 0;
    for (const std::string& path : found) {
        total += platform::QueryEntry(root_.host(), path).value().length;
    }
    // 10 + 0 + 2048; the empty file counts as found but adds nothing here.
    EXPECT_EQ(total, 2058u);

    EXPECT_EQ(progress.hints, (Strings{"Building Directories information ...",
                                       "Building Files - List ...", "Scanning Files ..."}));
    using Range = CountingProgress::Range;
    // The last range ends at the number of files listed, unlike the fixed 100 of the two building
    // phases.
    EXPECT_EQ(progress.ranges, (std::vector<Range>{{0, 100}, {0, 100}, {0, 500}}));
    // One true and false pair for each of the three phases; the closing false shows that the scan
    // does not end in the busy state.
    EXPECT_EQ(progress.busyChanges, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(progress.Value(), 0);
}

TEST_F(ScanPipeline, SavedTreeHoldsTheBytesOfTheDirectoryList) {
    CountingProgress progress;
    RunScan(root_.host(), Request('D', kComplete), progress, FixedClock(1998, 3, 5));

    // The complete scan has to come first, because it writes the directory list that the saved
    // tree must equal byte for byte.
    EXPECT_EQ(SaveTree(root_.host(), 'D'), 0);

    EXPECT_EQ(root_.Read("C:\\KELVANOR\\DTree"), root_.Read(layout::kDirList));
    EXPECT_EQ(WorkLines(root_, "C:\\KELVANOR\\DTree").size(), 40u);
}

TEST_F(ScanPipeline, FastScanListsThePlainFilesOfTheSavedDirectoriesOnly) {
    CountingProgress first;
    RunScan(root_.host(), Request('D', kComplete), first, FixedClock(1998, 3, 5));
    SaveTree(root_.host(), 'D');
    // Kept in memory now, because the fast scan below writes its own list to the same path.
    const std::string completeFileList = root_.Read(layout::kFileList);
    // Made after the complete scan: a new directory and a hidden file, both
    // holding files the filters would find.
    root_.Drive('D').Dir("NEWDIR").File("NEW.TMP", "n");
    // This file lies in the root, which the saved tree does name, so its absence below shows that
    // hidden files are left out. NEW.TMP is missing for another reason: its directory is not in
    // the saved tree.
    root_.Drive('D').File(".HIDDEN.TMP", "h");

    CountingProgress progress;
    const ScanResult result =
        RunScan(root_.host(), Request('D', kFast), progress, FixedClock(1998, 3, 5));

    EXPECT_EQ(result.outcome, ScanOutcome::Matched);
    EXPECT_EQ(result.dirCount, 40);
    EXPECT_EQ(result.fileCount, 500);
    // Had the two new files been listed and matched, this would be 5.
    EXPECT_EQ(result.foundCount, 3);
    EXPECT_EQ(root_.Read(layout::kDirList), root_.Read("C:\\KELVANOR\\DTree"));
    const Strings listed = WorkLines(root_, layout::kFileList);
    EXPECT_EQ(listed.size(), 500u);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "D:\\NEWDIR\\NEW.TMP"), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "D:\\.HIDDEN.TMP"), 0);
    for (const std::string& path : listed) {
        // Searching with the line end makes a shortened path fail: a listed name ending in F1
        // would not pass on the strength of F1.TXT.
        EXPECT_EQ(completeFileList.find(path + "\r\n") != std::string::npos, true) << path;
    }
    // The hint and range for building the directories are absent, since the saved tree takes the
    // place of that phase.
    EXPECT_EQ(progress.hints, (Strings{"Building Files - List ...", "Scanning Files ..."}));
    using Range = CountingProgress::Range;
    EXPECT_EQ(progress.ranges, (std::vector<Range>{{0, 100}, {0, 500}}));
}

TEST_F(ScanPipeline, FastScanDoesNotFollowADirectoryReplacedByALink) {
    CountingProgress first;
    RunScan(root_.host(), Request('D', kComplete), first, FixedClock(1998, 3, 5));
    SaveTree(root_.host(), 'D');
    // TOP0 becomes a link to a folder outside the drive, laid out alike.
    root_.Drive('E').Dir("OUTSIDE/MID/LOW").File("VICTIM.TMP", "v");
    // The saved tree still names TOP0, TOP0\MID and TOP0\MID\LOW. After the swap the last two lead
    // through the link to real folders, so looking at the last part of a path alone would not
    // reveal it.
    fs::rename(root_.HostPath("D:\\TOP0"), root_.HostPath("D:\\TOP0.OLD"));
    fs::create_symlink(root_.HostPath("E:\\OUTSIDE"), root_.HostPath("D:\\TOP0"));

    CountingProgress progress;
    RunScan(root_.host(), Request('D', kFast), progress, FixedClock(1998, 3, 5));
    for (const std::string& path : WorkLines(root_, layout::kFileList)) {
        EXPECT_EQ(path.find("VICTIM"), std::string::npos) << path;
        EXPECT_FALSE(path.starts_with("D:\\TOP0\\")) << path;
    }
}

TEST_F(ScanPipeline, NeitherScanEntersABindMountBelowTheDrive) {
    // D:\TOP0\MID shows, from now on, the folder E:\SRV of the same file
    // system: the complete scan passes over it, and the fast scan of a tree
    // saved before the mount (which names D:\TOP0\MID) does not list it.
    root_.Drive('E').Dir("SRV").File("SESSION.TMP", "outside");
    CountingProgress first;
    RunScan(root_.host(), Request('D', kComplete), first, FixedClock(1998, 3, 5));
    SaveTree(root_.host(), 'D');
    // A bind mount within one file system keeps the same device number, so comparing device
    // numbers cannot reveal it. As a local, the mount object is destroyed before the fixture's
    // root_, which holds the mount point.
    const ScratchMount mount(root_.HostPath("D:\\TOP0\\MID"),
                             ScratchMount::Bind{root_.HostPath("E:\\SRV")});
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why();
    }
    // SaveTree is not called again in this loop, so the fast scan works from the tree saved before
    // the mount.
    for (const ScanMode mode : {kFast, kComplete}) {
        CountingProgress progress;
        const ScanResult result =
            RunScan(root_.host(), Request('D', mode), progress, FixedClock(1998, 3, 5));
        EXPECT_EQ(result.outcome, ScanOutcome::Matched) << static_cast<int>(mode);
        for (const std::string& path : WorkLines(root_, layout::kFileList)) {
            EXPECT_FALSE(path.starts_with("D:\\TOP0\\MID\\")) << path;
        }
        // The directory count is checked for the complete scan, which walks the drive anew: 40
        // less MID and LOW leaves 38.
        if (mode == kComplete) {
            const Strings directories = WorkLines(root_, layout::kDirList);
            EXPECT_EQ(directories.size(), 38u); // D:\TOP0\MID and LOW below it
            EXPECT_EQ(std::count(directories.begin(), directories.end(), "D:\\TOP0\\MID"), 0);
        }
    }
}

TEST_F(ScanPipeline, FastScanOfAnEmptyOrMissingSavedTreeStopsSilently) {
    // Old contents are planted so that a scan which empties or rewrites either list is noticed.
    root_.Write(layout::kFileList, "OLD FILES\r\n");
    root_.Write(layout::kFoundList, "OLD FOUND\r\n");
    // The missing tree has to be tried first, because the empty one written in the second round
    // stays on the disk.
    for (bool treeExists : {false, true}) {
        SCOPED_TRACE(treeExists ? "empty saved tree" : "no saved tree");
        if (treeExists) {
            root_.Write("C:\\KELVANOR\\DTree", "");
        }
        CountingProgress progress;
        const ScanResult result =
            RunScan(root_.host(), Request('D', kFast), progress, FixedClock(1998, 3, 5));

        EXPECT_EQ(result.outcome, ScanOutcome::EmptySavedTree);
        EXPECT_EQ(result.dirCount, 0);
        EXPECT_EQ(root_.Read(layout::kFileList), "OLD FILES\r\n");
        EXPECT_EQ(root_.Read(layout::kFoundList), "OLD FOUND\r\n");
        // No hint at all means the scan stopped before its first phase was announced.
        EXPECT_TRUE(progress.hints.empty());
    }
}

TEST_F(ScanPipeline, AFileListThatCannotBeMadeLeavesTheFoundListAlone) {
    root_.Write(layout::kFoundList, "OLD FOUND\r\n");
    // A directory in the list's place makes opening it for writing fail, even for root, whom file
    // permissions would not stop.
    std::filesystem::create_directory(root_.HostPath(layout::kFileList));
    CountingProgress progress;

    const ScanResult result =
        RunScan(root_.host(), Request('D', kComplete), progress, FixedClock(1998, 3, 5));

    EXPECT_EQ(result.outcome, ScanOutcome::NoFileList);
    // The directories were already counted when the file list failed, so the scan got past its
    // first phase.
    EXPECT_EQ(result.dirCount, 40);
    EXPECT_EQ(root_.Read(layout::kFoundList), "OLD FOUND\r\n");
}

TEST_F(ScanPipeline, WithoutConfigurationFileTheScanEndsWithoutFoundList) {
    platform::DeleteFile(root_.host(), layout::kIniPath);
    CountingProgress progress;

    const ScanResult result =
        RunScan(root_.host(), Request('D', kComplete), progress, FixedClock(1998, 3, 5));

    // Matched does not mean that something was found: here the scan runs to its end with a count
    // of 0.
    EXPECT_EQ(result.outcome, ScanOutcome::Matched);
    EXPECT_EQ(result.fileCount, 500);
    EXPECT_EQ(result.foundCount, 0);
    EXPECT_FALSE(result.foundListExists);
    EXPECT_FALSE(root_.Exists(layout::kFoundList));
}

// A drive linked to the host's own root: a scan with every file asked for
// selects files outside the system's trees and none inside them. Reading the
// whole root needs root's privileges.
TEST(ScanOfTheHostRoot, SelectsNothingBelowTheSystemsTrees) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "reading every folder of the host's root needs root's privileges";
    }
    TempRoot root;
    root.LinkDrive('G', "/");
    WriteConfig(root, {"FILTER00=A,*.*"});
    // A file in /var/tmp, on the root's own file system where it is one.
    struct stat hostRoot {};
    struct stat varTmp {};
    // When /var/tmp is on another device than the root, or either call fails, the check for the
    // probe at the end is left out.
    const bool probeOnRoot = ::stat("/", &hostRoot) == 0 && ::stat("/var/tmp", &varTmp) == 0 &&
                             hostRoot.st_dev == varTmp.st_dev;
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char probeFolder[] = "/var/tmp/kelvanor-root-scan-XXXXXX";
    ASSERT_NE(::mkdtemp(probeFolder), nullptr);
    const std::string probe = std::string(probeFolder) + "/probe.tmp";
    { std::ofstream(probe) << "x"; }

    CountingProgress progress;
    const ScanResult result =
        RunScan(root.host(), Request('G', kComplete), progress, FixedClock(1998, 3, 5));
    // Removed before the assertion, which would otherwise leave the test early and the folder
    // behind. The checks below read the lists, not the folder.
    fs::remove_all(probeFolder);
    ASSERT_EQ(result.outcome, ScanOutcome::Matched);

    Strings trees = {"usr", "etc", "boot", "opt", "var\\lib", "var\\cache", "snap", "bin", "sbin"};
    // The lib folders differ between hosts, so their names are read from the root instead of being
    // listed.
    for (const fs::directory_entry& entry : fs::directory_iterator("/")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("lib")) {
            trees.push_back(name);
        }
    }
    const Strings found = WorkLines(root, layout::kFoundList);
    // Without this an empty found list would pass the loop below unnoticed.
    EXPECT_GT(found.size(), 0u);
    long long inTrees = 0;
    for (const std::string& path : found) {
        for (const std::string& tree : trees) {
            const std::string place = "G:\\" + tree;
            // The added backslash keeps a neighbour such as G:\optional from counting as part of
            // G:\opt, while the equality catches an entry that is itself named like the tree.
            if (path == place || path.starts_with(place + "\\")) {
                ADD_FAILURE() << path << " lies in " << place;
                ++inTrees;
            }
        }
    }
    EXPECT_EQ(inTrees, 0);
    // The walk still lists the trees' files.
    const Strings listed = WorkLines(root, layout::kFileList);
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                            [](const std::string& path) { return path.starts_with("G:\\etc\\"); }));
    if (probeOnRoot) {
        // Turns the host path into the drive's spelling: /var/tmp/x becomes G:\var\tmp\x, and the
        // file name is then added.
        std::string drivePath = "G:";
        for (char c : std::string(probeFolder)) {
            drivePath += c == '/' ? '\\' : c;
        }
        drivePath += "\\probe.tmp";
        EXPECT_NE(std::find(found.begin(), found.end(), drivePath), found.end()) << drivePath;
    }
}

} // namespace
} // namespace kelvanor::test
