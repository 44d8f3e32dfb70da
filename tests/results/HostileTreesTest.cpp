// SPDX-License-Identifier: GPL-3.0-or-later
// Trees and work files a user's drive or another program may hand us: a
// chain of directories deeper than the host's path limit, a directory of
// 200,000 entries, and a saved tree or found list edited by hand. Each is
// taken from the scan through cleaning, and nothing outside the drive is ever
// listed or touched.
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "platform/FileSystem.h"
#include "platform/ScratchMount.h"
#include "platform/TreeRemoval.h"
#include "results/Cleaning.h"
#include "safearea/SafeArea.h"
#include "scan/ScanDriver.h"
#include "support/CountingProgress.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

Strings Lines(const std::string& bytes) {
    Strings lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF";
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

scan::ScanResult Scan(const test::TempRoot& root, char letter, ScanMode scanMode) {
    scan::ScanRequest request;
    request.driveLetter = letter;
    request.scanMode = scanMode;
    request.match.windowsDir = "C:\\WINDOWS";
    scan::CountingProgress progress;
    return scan::RunScan(root.host(), request, progress, scan::SystemClock());
}

constexpr ScanMode kComplete = ScanMode::Complete;
constexpr ScanMode kFast = ScanMode::Fast;

// A chain of directories below a host directory, made one component at a
// time through descriptors, so its depth is not bounded by the host's path
// limit. Its files are checked the same way, independently of the code under
// test.
class DeepChain {
public:
    DeepChain(std::string hostTop, int depth, std::size_t nameLength) : top_(std::move(hostTop)) {
        for (int i = 0; i < depth; ++i) {
            std::string name = std::to_string(i) + "_";
            name.append(nameLength - name.size(), 'N');
            names_.push_back(std::move(name));
        }
        int fd = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const std::string& name : names_) {
            EXPECT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << name;
            const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        ::close(fd);
    }

    // The drive path of a file at `level` (1 is the first directory below
    // the top), given the top's drive path.
    std::string DrivePath(const std::string& driveTop, int level, const std::string& name) const {
        std::string path = driveTop;
        for (int i = 0; i < level; ++i) {
            path += '\\';
            path += names_[i];
        }
        return path + '\\' + name;
    }

    // Opens the directory at `level` (0 is the top); -1 when it cannot.
    int Open(int level) const {
        int fd = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < level && fd >= 0; ++i) {
            const int next =
                ::openat(fd, names_[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        return fd;
    }

    void WriteFile(int level, const std::string& name, const std::string& bytes) const {
        const int dir = Open(level);
        const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        ::close(dir);
    }

    bool Exists(int level, const std::string& name) const {
        const int dir = Open(level);
        struct stat st {};
        const bool exists = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        ::close(dir);
        return exists;
    }

    std::size_t HostPathLength() const {
        std::size_t length = top_.size();
        for (const std::string& name : names_) {
            length += 1 + name.size();
        }
        return length;
    }

private:
    std::string top_;
    Strings names_;
};

TEST(HostileTrees, AChainDeeperThanThePathLimitIsScannedCleanedAndSavedOrKept) {
    test::TempRoot root;
    WriteInitialConfiguration(root.host(), layout::kIniPath, "C:\\WINDOWS");
    root.Drive('D').Dir("CHAIN").File("TOP.TMP", "top");
    const DeepChain chain(root.HostPath("D:\\CHAIN"), 45, 200);
    ASSERT_GT(chain.HostPathLength(), 2u * PATH_MAX);
    chain.WriteFile(10, "MID.TMP", "mid");
    chain.WriteFile(45, "DEEP.TMP", "deep");
    chain.WriteFile(45, "KEEP.TXT", "keep");
    const std::string top = "D:\\TOP.TMP";
    const std::string mid = chain.DrivePath("D:\\CHAIN", 10, "MID.TMP");
    const std::string deep = chain.DrivePath("D:\\CHAIN", 45, "DEEP.TMP");
    const std::string keep = chain.DrivePath("D:\\CHAIN", 45, "KEEP.TXT");
    root.Drive('D').File("TOP.TMP", "top");

    // Both scans list every directory and file of the chain, to its bottom.
    for (const ScanMode mode : {kComplete, kFast}) {
        SCOPED_TRACE(mode == kComplete ? "complete scan" : "fast scan");
        const scan::ScanResult result = Scan(root, 'D', mode);
        EXPECT_EQ(result.dirCount, 47); // the root, CHAIN and the 45 below it
        EXPECT_EQ(result.fileCount, 5);
        Strings files = Lines(root.Read(layout::kFileList));
        std::sort(files.begin(), files.end());
        Strings expected = {"D:\\CHAIN\\TOP.TMP", top, mid, deep, keep};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files, expected);
        Strings found = Lines(root.Read(layout::kFoundList));
        std::sort(found.begin(), found.end());
        expected = {"D:\\CHAIN\\TOP.TMP", top, mid, deep};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
        if (mode == kComplete) {
            ASSERT_EQ(scan::SaveTree(root.host(), 'D'), 0);
        }
    }

    // A saved copy is named after its whole path: the deep ones cannot have
    // a name, so their saves fail and the files stay; the short one is saved
    // and deleted.
    const Strings found = Lines(root.Read(layout::kFoundList));
    CleanCounts counts = SaveThenCleanAll(root.host(), {top, mid, deep}, nullptr);
    EXPECT_EQ(counts.saved, 1);
    EXPECT_EQ(counts.deleted, 1);
    EXPECT_FALSE(root.Exists(top));
    EXPECT_TRUE(chain.Exists(10, "MID.TMP"));
    EXPECT_TRUE(chain.Exists(45, "DEEP.TMP"));
    EXPECT_EQ(ListSafeArea(root.host()), Strings{EncodeSavedName(top)});

    // Clean all deletes the deep files it lists, and only them.
    counts = CleanAll(root.host(), found, nullptr);
    EXPECT_EQ(counts.deleted, 3); // the chain's top file, MID and DEEP; TOP.TMP is gone already
    EXPECT_FALSE(chain.Exists(10, "MID.TMP"));
    EXPECT_FALSE(chain.Exists(45, "DEEP.TMP"));
    EXPECT_TRUE(chain.Exists(45, "KEEP.TXT"));

    // The tree comes down through descriptors too, so nothing is left behind.
    EXPECT_EQ(platform::RemoveTreeInPlace(root.host(), "D:\\CHAIN"), 0);
    EXPECT_FALSE(root.Exists("D:\\CHAIN"));
}

TEST(HostileTrees, ADirectoryOf200000EntriesIsListedWhole) {
    test::TempRoot root;
    WriteInitialConfiguration(root.host(), layout::kIniPath, "C:\\WINDOWS");
    // On a tmpfs as drive D where it can be mounted: it makes and drops the
    // entries several times faster than a disk's file system.
    root.Drive('D');
    const test::ScratchMount memory(root.HostPath("D:\\"), "size=256m,nr_inodes=300000");
    root.Drive('D').Dir("BIG");
    constexpr int kEntries = 200000;
    {
        const int dir = ::open(root.HostPath("D:\\BIG").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(dir, 0);
        for (int i = 0; i < kEntries; ++i) {
            // One selected file among them, in the middle.
            const std::string name = i == kEntries / 2 ? "FOUND.TMP" : "F" + std::to_string(i);
            // One byte each: an empty file is selected by the initial filters.
            const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_EQ(::ftruncate(fd, 1), 0) << name;
            ::close(fd);
        }
        ::close(dir);
    }

    for (const ScanMode mode : {kComplete, kFast}) {
        SCOPED_TRACE(mode == kComplete ? "complete scan" : "fast scan");
        const scan::ScanResult result = Scan(root, 'D', mode);
        EXPECT_EQ(result.dirCount, 2);
        EXPECT_EQ(result.fileCount, kEntries);
        EXPECT_EQ(result.foundCount, 1);
        const Strings found = Lines(root.Read(layout::kFoundList));
        EXPECT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front(), "D:\\BIG\\FOUND.TMP");
        Strings files = Lines(root.Read(layout::kFileList));
        ASSERT_EQ(files.size(), static_cast<std::size_t>(kEntries));
        std::sort(files.begin(), files.end());
        EXPECT_EQ(std::adjacent_find(files.begin(), files.end()), files.end());
        EXPECT_EQ(files.front(), "D:\\BIG\\F0");
        if (mode == kComplete) {
            ASSERT_EQ(scan::SaveTree(root.host(), 'D'), 0);
        }
    }
    const CleanCounts counts = CleanAll(root.host(), {"D:\\BIG\\FOUND.TMP"}, nullptr);
    EXPECT_EQ(counts.deleted, 1);
    EXPECT_TRUE(root.Exists("D:\\BIG\\F0"));
}

// Drive D holds DIR\IN.TMP; drive E, beside it, holds OUTSIDE\VICTIM.TMP,
// reached from D only through a link D:\LINK.
class HandEditedWorkFiles : public ::testing::Test {
protected:
    void SetUp() override {
        WriteInitialConfiguration(root_.host(), layout::kIniPath, "C:\\WINDOWS");
        root_.Drive('D').Dir("DIR").File("IN.TMP", "in");
        root_.Drive('E').Dir("OUTSIDE").File("VICTIM.TMP", "victim");
        root_.Drive('D').Symlink("LINK", root_.HostPath("E:\\OUTSIDE"));
    }

    bool VictimIsWhole() const { return root_.Read("E:\\OUTSIDE\\VICTIM.TMP") == "victim"; }

    test::TempRoot root_;
};

TEST_F(HandEditedWorkFiles, AFastScanFromAnEditedSavedTreeListsNothingOutsideTheDrive) {
    const std::string longLine = "D:\\" + std::string(100000, 'L');
    root_.Write("C:\\KELVANOR\\DTree", test::Lines({
                                           "D:\\DIR\\..\\..\\E\\OUTSIDE",
                                           "D:\\..",
                                           "D:\\LINK",
                                           "D:\\DIR\\..",
                                           "D:\\.\\LINK",
                                           "/",
                                           root_.HostPath("E:\\OUTSIDE"),
                                           longLine,
                                           "",
                                           "D:\\DIR",
                                       }));

    const scan::ScanResult result = Scan(root_, 'D', kFast);

    EXPECT_EQ(Lines(root_.Read(layout::kFileList)), Strings{"D:\\DIR\\IN.TMP"});
    EXPECT_EQ(result.fileCount, 1);
    EXPECT_EQ(root_.Read(layout::kFoundList), "D:\\DIR\\IN.TMP\r\n");
}

TEST_F(HandEditedWorkFiles, CleaningAnEditedFoundListTouchesNothingOutsideTheDrive) {
    const Strings paths = {
        "D:\\DIR\\..\\..\\E\\OUTSIDE\\VICTIM.TMP",
        "D:\\LINK\\VICTIM.TMP",
        "D:\\.\\LINK\\VICTIM.TMP",
        "D:\\DIR\\..\\LINK\\VICTIM.TMP",
        root_.HostPath("E:\\OUTSIDE\\VICTIM.TMP"),
        "D:\\" + std::string(100000, 'L') + "\\VICTIM.TMP",
        "",
    };
    CleanCounts counts = CleanAll(root_.host(), paths, nullptr);
    EXPECT_EQ(counts.deleted, 0);
    EXPECT_TRUE(VictimIsWhole());

    counts = SaveThenCleanAll(root_.host(), paths, nullptr);
    EXPECT_EQ(counts.saved, 0);
    EXPECT_EQ(counts.deleted, 0);
    EXPECT_TRUE(VictimIsWhole());
    EXPECT_TRUE(ListSafeArea(root_.host()).empty());
    EXPECT_EQ(root_.Read("D:\\DIR\\IN.TMP"), "in");
}

} // namespace
} // namespace kelvanor
