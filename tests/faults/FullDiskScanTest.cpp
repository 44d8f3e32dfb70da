// SPDX-License-Identifier: GPL-3.0-or-later
// A scan whose work files meet a full disk: C:\KELVANOR is a small tmpfs with
// just so many pages left that one work file after the other cannot be
// written whole. Whatever the scan answers, it never reports counts it did
// not reach, never leaves a cut work file behind as if it were whole, and a
// later fast scan never works from a cut saved tree.
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "platform/ScratchMount.h"
#include "scan/ScanDriver.h"
#include "scan/ScanTestSupport.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace kelvanor::test {
namespace {

using scan::RunScan;
using scan::SaveTree;
using scan::ScanOutcome;
using scan::ScanRequest;
using scan::ScanResult;
using Strings = std::vector<std::string>;

constexpr long long kPage = 4096;

long long Pages(const Strings& lines) {
    long long bytes = 0;
    for (const std::string& line : lines) {
        bytes += static_cast<long long>(line.size()) + 2;
    }
    return (bytes + kPage - 1) / kPage;
}

Strings Sorted(Strings lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

ScanRequest Request(ScanMode scanMode) {
    ScanRequest request;
    request.driveLetter = 'D';
    request.scanMode = scanMode;
    request.match.windowsDir = "C:\\WINDOWS";
    return request;
}

// How many pages the disk holds free when the scan starts, what an earlier
// scan left (a found list of that many pages, and a whole saved tree or
// none), and what this scan must answer.
struct FullDiskCase {
    const char* what;
    long long (*freePages)(long long fileList, long long dirList, long long foundList);
    long long oldFoundPages;
    bool oldTree;
    ScanOutcome outcome;
    bool treeAfter; // a whole saved tree is there afterwards
};

// Names the case in failure messages.
void PrintTo(const FullDiskCase& c, std::ostream* out) {
    *out << c.what;
}

const FullDiskCase kCases[] = {
    // The file list is cut: there is no scan to show, the saved tree stays.
    {"the file list does not fit", [](long long file, long long, long long) { return file / 2; }, 1,
     true, ScanOutcome::NoFileList, true},
    // The file list fits and the directory list is cut. Deleting the old
    // found list makes room for the new one, and deleting the old saved tree
    // makes room for a copy of a cut directory list.
    {"the directory list does not fit",
     [](long long file, long long, long long) { return file + 1; }, 12, true, ScanOutcome::Matched,
     false},
    // Both lists fit; the found list is cut.
    {"the found list does not fit",
     [](long long file, long long dir, long long found) { return file + dir + found / 2; }, 1, true,
     ScanOutcome::NoFoundList, true},
    // Every work file fits; the copy of the directory list as the drive's
    // first saved tree does not.
    {"the saved tree does not fit",
     [](long long file, long long dir, long long found) { return file + dir + found; }, 1, false,
     ScanOutcome::Matched, false},
    // Room for everything.
    {"everything fits",
     [](long long file, long long dir, long long found) { return file + 2 * dir + found + 2; }, 1,
     false, ScanOutcome::Matched, true},
};

class FullInstallDirectory : public ::testing::TestWithParam<FullDiskCase> {
protected:
    // Drive D: 120 folders with long names, ten files in each, three of them
    // temporary files that the initial filters find.
    void SetUp() override {
        if (::sysconf(_SC_PAGESIZE) != kPage) {
            GTEST_SKIP() << "the cases are laid out for a tmpfs of 4 KiB pages";
        }
        mount_.emplace(root_.HostPath("C:\\KELVANOR"), "size=1m");
        if (!mount_->mounted()) {
            GTEST_SKIP() << mount_->why();
        }
        const DriveBuilder d = root_.Drive('D');
        dirList_.push_back("D:\\");
        for (int i = 0; i < 120; ++i) {
            const std::string folder = "FOLDER_" + std::string(90, 'x') + std::to_string(100 + i);
            const DriveBuilder sub = d.Dir(folder);
            dirList_.push_back("D:\\" + folder);
            for (int f = 0; f < 10; ++f) {
                const std::string name = "file" + std::to_string(f) + (f < 3 ? ".tmp" : ".txt");
                sub.File(name, "x");
                fileList_.push_back("D:\\" + folder + "\\" + name);
                if (f < 3) {
                    foundList_.push_back(fileList_.back());
                }
            }
        }
        WriteInitialConfiguration(root_.host(), layout::kIniPath, "C:\\WINDOWS");
    }

    // Fills the disk so that `pages` pages stay free.
    void LeaveFree(long long pages) {
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(root_.HostPath("C:\\KELVANOR").c_str(), &fs), 0);
        const long long free =
            static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize) / kPage;
        ASSERT_GE(free, pages);
        root_.Write("C:\\KELVANOR\\FILLER", std::string((free - pages) * kPage, 'f'));
    }

    // A work file holds every line it should.
    void ExpectWhole(std::string_view path, const Strings& whole) {
        const Strings lines = WorkLines(root_, path);
        EXPECT_TRUE(Sorted(lines) == Sorted(whole))
            << path << " is cut: " << lines.size() << " lines of " << whole.size();
    }
    // A work file is either not there or whole.
    void ExpectWholeOrMissing(std::string_view path, const Strings& whole) {
        if (root_.Exists(path)) {
            ExpectWhole(path, whole);
        }
    }

    TempRoot root_;
    std::optional<ScratchMount> mount_;
    Strings dirList_;
    Strings fileList_;
    Strings foundList_;
};

TEST_P(FullInstallDirectory, TheScanReportsOnlyWhatItWroteWhole) {
    const FullDiskCase& c = GetParam();
    // What an earlier scan of the drive left: its found list and saved tree.
    Strings oldFound;
    while (Pages(oldFound) < c.oldFoundPages || oldFound.empty()) {
        oldFound.push_back("D:\\OLD\\" + std::string(200, 'o') + std::to_string(oldFound.size()));
    }
    root_.Write(layout::kFoundList, JoinLines(oldFound));
    const std::string tree = layout::TreeFileName('D');
    if (c.oldTree) {
        root_.Write(tree, JoinLines(dirList_));
    }
    LeaveFree(c.freePages(Pages(fileList_), Pages(dirList_), Pages(foundList_)));

    // The scan as the windows run it: a scan that matched is kept as the
    // drive's saved tree.
    scan::ScanProgress progress;
    const ScanResult result =
        RunScan(root_.host(), Request(ScanMode::Complete), progress, FixedClock(1998, 3, 5));
    if (result.outcome == ScanOutcome::Matched) {
        SaveTree(root_.host(), 'D');
    }

    EXPECT_EQ(result.outcome, c.outcome);
    if (result.outcome == ScanOutcome::Matched) {
        EXPECT_EQ(result.dirCount, static_cast<long long>(dirList_.size()));
        EXPECT_EQ(result.fileCount, static_cast<long long>(fileList_.size()));
        EXPECT_EQ(result.foundCount, static_cast<int>(foundList_.size()));
        EXPECT_TRUE(result.foundListExists);
        ExpectWhole(layout::kFoundList, foundList_);
    } else if (result.outcome == ScanOutcome::NoFileList) {
        // The found list of the earlier scan is left as it was.
        EXPECT_EQ(WorkLines(root_, layout::kFoundList), oldFound);
    } else {
        EXPECT_EQ(result.outcome, ScanOutcome::NoFoundList);
        EXPECT_EQ(result.workFileFailure.error(), ENOSPC);
        EXPECT_EQ(result.workFileFailure.path(), layout::kFoundList);
        EXPECT_EQ(result.foundCount, 0);
        EXPECT_FALSE(root_.Exists(layout::kFoundList));
    }
    ExpectWholeOrMissing(layout::kFileList, fileList_);
    ExpectWholeOrMissing(layout::kDirList, dirList_);
    if (result.outcome != ScanOutcome::NoFileList) {
        ExpectWholeOrMissing(layout::kFoundList, foundList_);
    }
    ExpectWholeOrMissing(tree, dirList_);
    EXPECT_EQ(root_.Exists(tree), c.treeAfter);

    // A fast scan from what is left: it lists the whole drive or nothing.
    root_.Write("C:\\KELVANOR\\FILLER", "");
    scan::ScanProgress again;
    const ScanResult fast =
        RunScan(root_.host(), Request(ScanMode::Fast), again, FixedClock(1998, 3, 5));
    if (fast.outcome == ScanOutcome::Matched) {
        EXPECT_EQ(fast.dirCount, static_cast<long long>(dirList_.size()));
        EXPECT_EQ(fast.fileCount, static_cast<long long>(fileList_.size()));
        EXPECT_EQ(fast.foundCount, static_cast<int>(foundList_.size()));
    }
    EXPECT_EQ(fast.outcome == ScanOutcome::Matched, c.treeAfter);
    // Nothing was left over from a failed copy or rewrite.
    for (const std::string& name : HostEntries(root_.HostPath("C:\\KELVANOR"))) {
        EXPECT_EQ(name.find(".kvtmp-"), std::string::npos) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FullInstallDirectory, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FullDiskCase>& row) {
                             std::string name = row.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace
} // namespace kelvanor::test
