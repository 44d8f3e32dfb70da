// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's host operations: mounted volumes, copying programs into
// place, the drive table and running a tool.

#include "platform/Install.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace kelvanor::platform {
namespace {

using kelvanor::test::ReadHostFile;

// One mountinfo line with the given mount point (already escaped).
std::string MountLine(std::string_view mountPoint) {
    // The mount point is the fifth space-separated field, after the mount's root "/", so a raw
    // space in it would shift the fields behind it. The closing newline lets several results be
    // joined into one table.
    return "36 25 8:17 / " + std::string(mountPoint) +
           " rw,nosuid,nodev shared:1 - vfat /dev/sdb1 rw\n";
}

TEST(SelectMediaMountsTest, TakesTheDesktopsVolumesOnly) {
    const struct {
        const char* mountPoint;
        bool taken;
    } cases[] = {
        {"/media/cdrom", true},             // direct child of /media
        {"/media/ann/STICK", true},         // the user's folder under /media
        {"/run/media/ann/CARD", true},      // the user's folder under /run/media
        {"/media/bob/STICK", false},        // another user's volume
        {"/run/media/bob/CARD", false},     //
        {"/run/media/ann", false},          // the user's folder itself
        {"/media", false},                  //
        {"/media/ann/STICK/inner", false},  // deeper than a volume
        {"/", false},                       //
        {"/home", false},                   //
        {"/mediax/STICK", false},           // not below /media
        {"/run/media/ann/CARD/sub", false}, //
    };
    // Each case gets a table of its own with one line, so the size of the answer is 1 or 0 and a
    // failure points at one mount point.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mountPoint);
        const std::vector<std::string> mounts = SelectMediaMounts(MountLine(c.mountPoint), "ann");
        EXPECT_EQ(mounts.size(), c.taken ? 1u : 0u);
        // EXPECT_EQ lets the test run on after a failure, so the emptiness check keeps mounts[0]
        // from being read out of an empty vector.
        if (c.taken && !mounts.empty()) {
            EXPECT_EQ(mounts[0], c.mountPoint);
        }
    }
}

TEST(SelectMediaMountsTest, UnescapesSortsAndListsEachVolumeOnce) {
    // In mountinfo a backslash and three octal digits stand for one character: \040 is a space and
    // \134 a backslash. Z appears twice, and a line without fields and an empty line have to be
    // passed over without ending the scan.
    const std::string table = MountLine("/media/ann/Z") + MountLine("/media/ann/MY\\040STICK") +
                              MountLine("/media/ann/Z") + "garbage\n\n" +
                              MountLine("/run/media/ann/A\\134B");
    // The order is that of the unescaped paths, not of the table: "MY STICK" comes before "Z", and
    // /media before /run.
    EXPECT_EQ(
        SelectMediaMounts(table, "ann"),
        (std::vector<std::string>{"/media/ann/MY STICK", "/media/ann/Z", "/run/media/ann/A\\B"}));
    // Without a known user only direct children of /media count.
    EXPECT_EQ(SelectMediaMounts(MountLine("/media/ann/Z") + MountLine("/media/CD"), ""),
              (std::vector<std::string>{"/media/CD"}));
}

class InstallFileTest : public ::testing::Test {
protected:
    // An empty name gives the root folder with a trailing slash, which is how the listing test
    // names the folder itself.
    fs::path Path(const char* name) const { return fs::path(root_.path()) / name; }
    void Write(const char* name, std::string_view bytes) const {
        // The stream is a temporary, so it is flushed and closed at the end of the statement and
        // the next call sees all the bytes.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    test::TempRoot root_;
};

TEST_F(InstallFileTest, ReplacesTheTargetWithTheSourcesBytesAndMode) {
    Write("source", "new program");
    // The old content is the longer one: bytes written over it without truncating would leave its
    // tail behind and fail the comparison.
    Write("target", "old program, much longer than the new one");
    // The source gets 0600 while 0755 is asked for, so the mode checked below can come from the
    // argument alone and not from the source.
    fs::permissions(Path("source"), static_cast<fs::perms>(0600), fs::perm_options::replace);
    struct stat before {};
    ASSERT_EQ(::stat(Path("target").c_str(), &before), 0);

    ASSERT_EQ(InstallHostFile(Path("source").string(), Path("target").string(), 0755), 0);

    EXPECT_EQ(ReadHostFile(Path("target")), "new program");
    struct stat info {};
    ASSERT_EQ(::stat(Path("target").c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and keeps the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    // Renamed into place: a running program at the old inode keeps its file.
    EXPECT_NE(info.st_ino, before.st_ino);
}

TEST_F(InstallFileTest, AFailedCopyLeavesTheTargetAndNoTemporaryFile) {
    Write("target", "old program");
    EXPECT_EQ(InstallHostFile(Path("missing").string(), Path("target").string(), 0755), ENOENT);
    EXPECT_EQ(ReadHostFile(Path("target")), "old program");

    // The parent folder does not exist, so this write has no place for its file and must answer an
    // error.
    EXPECT_NE(WriteHostFileAtomically(Path("no-dir/target").string(), "x", 0644), 0);

    for (const fs::directory_entry& entry : fs::directory_iterator(root_.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(InstallFileTest, ListHostFilesNamesRegularFilesSorted) {
    Write("b.BMP", "");
    Write("a.png", "");
    fs::create_directory(Path("dir.png"));
    // Names come back without their folder, and dir.png is left out although it is called like a
    // picture.
    EXPECT_EQ(ListHostFiles(Path("").string()), (std::vector<std::string>{"a.png", "b.BMP"}));
    EXPECT_TRUE(ListHostFiles(Path("missing").string()).empty());
}

TEST(DriveTableTest, LinksLettersOnlyWhereNothingIsThere) {
    test::TempRoot root;
    const Host& host = root.host();
    const std::string target = root.path() + "/elsewhere";

    // The target is not created, so the checks that follow must look at the link itself; a test
    // that followed it would report E as absent.
    EXPECT_EQ(LinkDriveTo(host, 'E', target), 0); // a link that points nowhere yet
    EXPECT_TRUE(DriveEntryExists(host, 'E'));
    EXPECT_EQ(DriveLinkTarget(host, 'E'), target);
    // A taken letter is refused with EEXIST and keeps its old target, which the next line
    // confirms.
    EXPECT_EQ(LinkDriveTo(host, 'E', "/"), EEXIST);
    EXPECT_EQ(DriveLinkTarget(host, 'E'), target);

    EXPECT_TRUE(DriveEntryExists(host, 'C')); // a real directory, not a link
    EXPECT_EQ(DriveLinkTarget(host, 'C'), std::nullopt);
    // Unlike linking, making a directory that is already there counts as success, so it can be
    // repeated on an existing drive.
    EXPECT_EQ(MakeDriveDirectory(host, 'C'), 0);
    EXPECT_FALSE(DriveEntryExists(host, 'Q'));
    EXPECT_EQ(DriveLinkTarget(host, 'Q'), std::nullopt);
}

// A status of 0 to 255 comes from the program itself, so -1 cannot be mistaken for one; here it
// means that no such program could be started. "sh" is given without a folder and has to be found
// by name.
TEST(RunProgramAndWaitTest, AnswersTheExitStatusOrMinusOne) {
    EXPECT_EQ(RunProgramAndWait("sh", {"-c", "exit 0"}), 0);
    EXPECT_EQ(RunProgramAndWait("sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(RunProgramAndWait("kelvanor-no-such-program", {}), -1);
}

} // namespace
} // namespace kelvanor::platform
