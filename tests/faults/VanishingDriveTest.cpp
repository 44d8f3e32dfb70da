// SPDX-License-Identifier: GPL-3.0-or-later
// A drive that goes away while it is scanned: a stick pulled out, a volume
// unmounted, its link pointed elsewhere. The scan ends, lists nothing that
// does not lie on the drive it started on, and its counts match its lists.
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "scan/ScanDriver.h"
#include "scan/ScanTestSupport.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kelvanor::test {
namespace {

namespace fs = std::filesystem;
using scan::ScanOutcome;
using scan::ScanResult;
using Strings = std::vector<std::string>;

// Runs one action the first time the scan reaches a point: the nth step of
// its bar, or the hint of a step.
class ActingProgress : public scan::ScanProgress {
public:
    ActingProgress(long long atStep, std::string atHint, std::function<void()> action)
        : atStep_(atStep), atHint_(std::move(atHint)), action_(std::move(action)) {}

    void SetValue(long long value) override {
        value_ = value;
        if (++steps_ == atStep_) {
            Act();
        }
    }
    void SetHint(std::string_view hint) override {
        if (!atHint_.empty() && hint == atHint_) {
            Act();
        }
    }
    bool acted() const { return acted_; }

private:
    void Act() {
        if (!acted_) {
            acted_ = true;
            action_();
        }
    }
    long long atStep_;
    std::string atHint_;
    std::function<void()> action_;
    long long steps_ = 0;
    bool acted_ = false;
};

// A scan that does not end within a few seconds is a hang: the test program
// stops at once instead of waiting for CTest's limit.
ScanResult WithinSeconds(int seconds, const std::function<ScanResult()>& scan) {
    auto running = std::async(std::launch::async, scan);
    if (running.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "the scan did not end within %d seconds\n", seconds);
        std::_Exit(1);
    }
    return running.get();
}

// What happens to the drive, and when.
enum class Gone { LinkThenFolder, FolderThenLinkElsewhere, FolderSwappedForLink };
enum class When { Walking, FastListing, Matching };

struct VanishCase {
    const char* what;
    Gone gone;
    When when;
    int threads;
};

// Names the case in failure messages.
void PrintTo(const VanishCase& c, std::ostream* out) {
    *out << c.what;
}

const VanishCase kCases[] = {
    {"link and folder removed while walking", Gone::LinkThenFolder, When::Walking, 1},
    {"link and folder removed while walking, helpers", Gone::LinkThenFolder, When::Walking, 0},
    {"folder removed, link elsewhere, while walking", Gone::FolderThenLinkElsewhere, When::Walking,
     1},
    {"folder swapped for a link while walking, helpers", Gone::FolderSwappedForLink, When::Walking,
     0},
    {"link and folder removed during a fast listing", Gone::LinkThenFolder, When::FastListing, 0},
    {"folder removed, link elsewhere, during a fast listing", Gone::FolderThenLinkElsewhere,
     When::FastListing, 1},
    {"folder swapped for a link while matching", Gone::FolderSwappedForLink, When::Matching, 0},
};

class VanishingDrive : public ::testing::TestWithParam<VanishCase> {
protected:
    // Drive E is a link to a stick with 60 folders of two levels and three
    // files in each, one of them a temporary file; beside it lies another
    // volume whose every name says it is not the stick.
    void SetUp() override {
        WriteInitialConfiguration(root_.host(), layout::kIniPath, "C:\\WINDOWS");
        fs::create_directories(stick_);
        for (int i = 0; i < 30; ++i) {
            for (const std::string sub : {"", "/INNER"}) {
                const std::string folder = stick_ + "/DIR" + std::to_string(i) + sub;
                fs::create_directories(folder);
                for (const char* name : {"a.tmp", "b.txt", "c.doc"}) {
                    Touch(folder + "/" + name, "stick");
                }
            }
        }
        for (int i = 0; i < 30; ++i) {
            const std::string folder = elsewhere_ + "/ELSEDIR" + std::to_string(i);
            fs::create_directories(folder + "/DIR" + std::to_string(i));
            Touch(folder + "/ELSE" + std::to_string(i) + ".tmp", "elsewhere");
            Touch(elsewhere_ + "/ELSE" + std::to_string(i) + ".tmp", "elsewhere");
        }
        root_.LinkDrive('E', stick_);
    }

    static void Touch(const std::string& path, const std::string& bytes) {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr) << path;
        std::fputs(bytes.c_str(), file);
        std::fclose(file);
    }

    void TakeAway(Gone gone) const {
        const std::string link = root_.path() + "/drives/E";
        switch (gone) {
        case Gone::LinkThenFolder:
            fs::remove(link);
            fs::remove_all(stick_);
            break;
        case Gone::FolderThenLinkElsewhere:
            fs::remove_all(stick_);
            fs::remove(link);
            fs::create_directory_symlink(elsewhere_, link);
            break;
        case Gone::FolderSwappedForLink:
            fs::rename(stick_, stick_ + ".pulled");
            fs::create_directory_symlink(elsewhere_, stick_);
            break;
        }
    }

    std::set<std::string> ElsewhereNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(elsewhere_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TempRoot root_;
    const std::string stick_ = root_.path() + "/media/STICK";
    const std::string elsewhere_ = root_.path() + "/media/OTHER";
};

TEST_P(VanishingDrive, TheScanEndsAndListsOnlyWhatItFoundOnTheDrive) {
    const VanishCase& c = GetParam();
    scan::ScanRequest request;
    request.driveLetter = 'E';
    request.match.windowsDir = "C:\\WINDOWS";
    request.threads = c.threads;
    if (c.when == When::FastListing) {
        scan::ScanProgress first;
        ASSERT_EQ(scan::RunScan(root_.host(), request, first, FixedClock(1998, 3, 5)).outcome,
                  ScanOutcome::Matched);
        ASSERT_EQ(scan::SaveTree(root_.host(), 'E'), 0);
        request.scanMode = ScanMode::Fast;
    }
    const std::set<std::string> elsewhere = ElsewhereNames();

    // During the walk a step is a folder found, during the fast listing a
    // file listed; the matching starts with its hint.
    const long long atStep = c.when == When::Walking ? 20 : c.when == When::FastListing ? 40 : 0;
    ActingProgress progress(atStep, c.when == When::Matching ? "Scanning Files ..." : "",
                            [&] { TakeAway(c.gone); });
    const ScanResult result = WithinSeconds(
        10, [&] { return scan::RunScan(root_.host(), request, progress, FixedClock(1998, 3, 5)); });
    ASSERT_TRUE(progress.acted());

    // The counts are those of the lists the scan wrote.
    ASSERT_EQ(result.outcome, ScanOutcome::Matched);
    const Strings files = WorkLines(root_, layout::kFileList);
    const Strings found = WorkLines(root_, layout::kFoundList);
    EXPECT_EQ(result.fileCount, static_cast<long long>(files.size()));
    EXPECT_EQ(result.foundCount, static_cast<int>(found.size()));
    EXPECT_EQ(result.dirCount, static_cast<long long>(WorkLines(root_, layout::kDirList).size()));
    // Helpers may have listed every folder ahead before a fast listing got
    // to its fortieth file, and a folder swapped for a link stays open
    // under the scan's feet; otherwise the drive went before the scan saw
    // all of it.
    if (c.when == When::Matching) {
        EXPECT_EQ(files.size(), 180u);
    } else if (c.gone != Gone::FolderSwappedForLink &&
               (c.when == When::Walking || c.threads == 1)) {
        EXPECT_LT(files.size(), 180u);
    }
    // Every listed path is one the stick held, and none names anything of
    // the other volume.
    const std::set<std::string> listed(files.begin(), files.end());
    for (const std::string& path : found) {
        EXPECT_TRUE(listed.contains(path)) << path;
    }
    for (const std::string& path : files) {
        EXPECT_TRUE(path.starts_with("E:\\DIR")) << path;
        const std::string name = path.substr(path.rfind('\\') + 1);
        EXPECT_TRUE(name == "a.tmp" || name == "b.txt" || name == "c.doc") << path;
        for (std::size_t at = 3; at < path.size();) {
            const std::size_t end = std::min(path.find('\\', at), path.size());
            const std::string component = path.substr(at, end - at);
            EXPECT_FALSE(component.starts_with("ELSE")) << path;
            at = end + 1;
        }
    }
    // The other volume lost nothing.
    EXPECT_EQ(ElsewhereNames(), elsewhere);
}

INSTANTIATE_TEST_SUITE_P(Faults, VanishingDrive, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<VanishCase>& row) {
                             std::string name = row.param.what;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
} // namespace kelvanor::test
