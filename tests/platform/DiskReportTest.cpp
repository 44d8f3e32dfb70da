// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DiskReport.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

using namespace kelvanor::platform;
using kelvanor::test::TempRoot;

namespace {

// The fragmentation walk lists a drive as a scan does: what a drive listing
// passes over is never sampled, and a hidden file is a file like any other.
TEST(DiskReport, TheWalkSamplesWhatTheDriveListingHandsOut) {
    TempRoot root;
    auto d = root.Drive('D');
    d.File("plain.bin", std::string(2000, 'p'))
        .File(".hidden.bin", std::string(3000, 'h'))
        .File("back\\slash.bin", std::string(9000, 'b')) // no drive path names it
        .Symlink("link.bin", "plain.bin");
    d.Dir("sub").File("line\nfeed.bin", std::string(8000, 'n')).File("small.bin", "s");
    ASSERT_EQ(::mkfifo(root.HostPath("D:\\sub\\pipe").c_str(), 0644), 0);

    const FragmentationSample sample = FindLargestFiles(root.host(), 'd', 10, 1000);
    std::vector<std::string> found;
    for (const FileFragments& file : sample.files) {
        found.push_back(file.relativePath);
    }
    EXPECT_EQ(found, (std::vector<std::string>{".hidden.bin", "plain.bin", "sub/small.bin"}));
    EXPECT_EQ(sample.filesSeen, 3u);
    EXPECT_FALSE(sample.cut);
    ASSERT_FALSE(sample.files.empty());
    EXPECT_EQ(sample.files[0].size, 3000u);
}

} // namespace
