// SPDX-License-Identifier: GPL-3.0-or-later
// Names a user's drive may hold that no program of ours would make, taken
// from the scan through Save then clean all and back out of the Safe Area.
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "results/Cleaning.h"
#include "safearea/SafeArea.h"
#include "scan/ScanDriver.h"
#include "support/CountingProgress.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

void WriteHostFile(const std::string& hostPath, const std::string& bytes) {
    std::ofstream(hostPath, std::ios::binary) << bytes;
}

Strings FoundPaths(const test::TempRoot& root) {
    const std::string bytes = root.Read(layout::kFoundList);
    Strings paths;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        paths.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(HostileNames, ScanSaveCleanAndRestoreActOnTheirOwnFiles) {
    test::TempRoot root;
    WriteInitialConfiguration(root.host(), layout::kIniPath, "C:\\WINDOWS");
    const std::string longName = std::string(251, 'L') + ".tmp"; // 255 bytes
    const Strings listed = {
        "esc\x1b[31mred.tmp", "-rf .tmp", "bad\xff\xfe.tmp", "\xc2\xabquote\xc2\xbb.tmp", longName,
    };
    const Strings passedOver = {"new\nline.tmp", "back\\slash.tmp", "cr\rname.tmp"};
    const std::string d = root.HostPath("D:\\");
    fs::create_directories(d + "/DIR");
    for (const std::string& name : listed) {
        WriteHostFile(d + "/DIR/" + name, "contents of " + name);
    }
    for (const std::string& name : passedOver) {
        WriteHostFile(d + "/DIR/" + name, "never listed");
    }
    // Their neighbours that no filter selects.
    WriteHostFile(d + "/DIR/-rf", "keep");
    WriteHostFile(d + "/DIR/esc", "keep");

    scan::ScanRequest request;
    request.driveLetter = 'D';
    request.scanMode = ScanMode::Complete;
    request.match.windowsDir = "C:\\WINDOWS";
    scan::CountingProgress progress;
    const scan::ScanResult result =
        scan::RunScan(root.host(), request, progress, scan::SystemClock());
    EXPECT_EQ(result.fileCount, 7);
    Strings expected;
    for (const std::string& name : listed) {
        expected.push_back("D:\\DIR\\" + name);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(FoundPaths(root), expected);

    // Two saves fail and keep their files: the long name's saved name (drive
    // letter, path and marks) cannot be a file name, and a name holding the
    // mark that stands for a backslash would come back elsewhere.
    const std::string quoted = "\xc2\xabquote\xc2\xbb.tmp";
    const CleanCounts counts = SaveThenCleanAll(root.host(), expected, nullptr);
    EXPECT_EQ(counts.saved, 3);
    EXPECT_EQ(counts.deleted, 3);
    for (const std::string& name : listed) {
        EXPECT_EQ(fs::exists(fs::symlink_status(d + "/DIR/" + name)),
                  name == longName || name == quoted)
            << name;
    }
    for (const std::string& name : passedOver) {
        EXPECT_EQ(test::ReadHostFile(d + "/DIR/" + name), "never listed");
    }
    EXPECT_EQ(test::ReadHostFile(d + "/DIR/-rf"), "keep");
    EXPECT_EQ(test::ReadHostFile(d + "/DIR/esc"), "keep");

    // Each saved copy goes back to its own place with its own contents.
    const Strings saved = ListSafeArea(root.host());
    ASSERT_EQ(saved.size(), 3u);
    for (const std::string& savedName : saved) {
        EXPECT_TRUE(RestoreFromSafeArea(root.host(), savedName)) << savedName;
    }
    for (const std::string& name : listed) {
        EXPECT_EQ(test::ReadHostFile(d + "/DIR/" + name), "contents of " + name) << name;
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(d + "/DIR")) {
        ++entries;
    }
    EXPECT_EQ(entries, listed.size() + passedOver.size() + 2);
}

} // namespace
} // namespace kelvanor
