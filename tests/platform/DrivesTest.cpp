// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Drives.h"
#include "ScratchMount.h"
#include "platform/MountInfo.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/sysmacros.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace kelvanor::platform;
using kelvanor::test::ScratchMount;
using kelvanor::test::TempRoot;

namespace {

// Checks how a drive's kind, free space and volume label follow from the file system behind its
// directory. The MountTable tests feed this fixed text, laid out like Linux mountinfo, to
// FindMount and hand the mount found to DriveKindOfMount, so their results do not depend on the
// machine. The Drives tests work on real directories under a TempRoot, where the host decides the
// answer; they compare ranges, or mount a tmpfs of known size and skip when that is refused.
constexpr std::string_view kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:30 / /tmp rw shared:2 - tmpfs tmpfs rw\n"
    "31 22 8:17 / /media/user/USB\\040STICK rw,nosuid shared:3 - vfat /dev/sdb1 rw\n"
    "32 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "33 22 11:1 / /media/disc ro - vfat /dev/sr1 ro\n"
    "34 22 0:40 / /mnt/share rw - cifs //server/share rw\n"
    "35 22 0:41 / /mnt/nfs rw - nfs4 server:/export rw\n"
    "36 22 0:42 / /home/u/remote rw - fuse.sshfs u@h: rw\n"
    "37 22 0:43 / /mnt/ram rw - ramfs ramfs rw\n"
    "38 22 7:0 / /mnt/dvdimage ro - udf /dev/loop0 ro\n"
    "39 22 8:33 / /mnt/data rw - ext4 /dev/sdc1 rw\n"
    "40 39 0:50 / /mnt/data/inner rw - tmpfs tmpfs rw\n"
    "41 22 8:1 / /mnt/stack rw - ext4 /dev/sda1 rw\n"
    "42 41 0:51 / /mnt/stack rw - tmpfs tmpfs rw\n"
    "43 22 0:52 / /mnt/opt rw shared:5 master:7 - nfs srv:/x rw\n"
    "44 22 0:53 / /mnt/9 rw - 9p hostshare rw\n"
    "garbage line\n";

// Gives -1 when no mount holds the directory, a value outside the expected kinds, so a failed
// lookup shows as a mismatch. The predicate is true for /dev/sdb1 alone, which sets the stick (1)
// apart from the ext4 disk /dev/sdc1 (2).
int KindOf(std::string_view realDirectory) {
    auto mount = FindMount(kMountInfo, realDirectory);
    if (!mount) {
        return -1;
    }
    return static_cast<int>(
        DriveKindOfMount(*mount, [](std::string_view device) { return device == "/dev/sdb1"; }));
}

TEST(MountTable, DriveKindComesFromTheMountThatHoldsTheDirectory) {
    const std::pair<const char*, int> cases[] = {
        {"/", 2},
        {"/home/u", 2},
        {"/tmp", 5},
        {"/tmp/kelvanor/drives/C", 5},
        {"/tmpfoo", 2}, // a mount point is a whole component
        {"/media/user/USB STICK", 1},
        {"/media/user/USB STICK/DCIM", 1},
        {"/media/user/USB", 2},
        {"/media/cdrom/SETUP", 4},
        {"/media/disc", 4}, // a /dev/sr device whatever its file system
        {"/mnt/share/docs", 3},
        {"/mnt/nfs", 3},
        {"/home/u/remote/x", 3},
        {"/mnt/opt", 3}, // optional fields before the separator
        {"/mnt/9", 3},
        {"/mnt/ram", 5},
        {"/mnt/dvdimage", 4},
        {"/mnt/data/x", 2},
        {"/mnt/data/inner/y", 5}, // the longest mount point wins
        {"/mnt/stack", 5},        // of two at one point the later covers the earlier
    };
    for (auto [directory, kind] : cases) {
        EXPECT_EQ(KindOf(directory), kind) << directory;
    }
}

TEST(MountTable, FindMountReportsPointTypeAndSource) {
    // The table spells this mount point USB\040STICK, so the lookup has to compare and return the
    // unescaped name.
    auto mount = FindMount(kMountInfo, "/media/user/USB STICK/DCIM");
    ASSERT_TRUE(mount.has_value());
    EXPECT_EQ(mount->mountPoint, "/media/user/USB STICK");
    EXPECT_EQ(mount->fsType, "vfat");
    EXPECT_EQ(mount->source, "/dev/sdb1");
    EXPECT_FALSE(FindMount("", "/").has_value());
    EXPECT_FALSE(FindMount("1 2 3:4 / /x rw - ext4\n", "/x").has_value()); // no source field
}

TEST(MountTable, MountPointsBelowADirectoryAreRelativeToIt) {
    using Paths = std::vector<std::string>;
    const std::pair<const char*, Paths> cases[] = {
        {"/mnt/data", {"inner"}},
        {"/mnt",
         {"share", "nfs", "ram", "dvdimage", "data", "data/inner", "stack", "stack", "opt", "9"}},
        {"/media", {"user/USB STICK", "cdrom", "disc"}},
        {"/mnt/data/inner", {}}, // the directory's own mount is not below it
        {"/mnt/dat", {}},        // a mount point is a whole component
        {"/home/u", {"remote"}},
    };
    for (const auto& [directory, below] : cases) {
        EXPECT_EQ(MountPointsBelow(kMountInfo, directory), below) << directory;
    }
    const Paths all = MountPointsBelow(kMountInfo, "/");
    EXPECT_EQ(all.size(), 15u);
    EXPECT_EQ(all.front(), "tmp");
}

// Only a FUSE file system may hand out a new inode number for a file at each
// look; the kernel's own (a block device's, a tmpfs, a network share) keep
// theirs.
TEST(MountTable, OnlyFuseFileSystemsMayNotKeepInodeNumbers) {
    const std::string table = std::string(kMountInfo) +
                              "50 22 0:60 / /media/u/STICK rw - fuse.fusefat fusefat rw\n"
                              "51 22 8:49 / /media/u/DISK rw - fuseblk /dev/sdd1 rw\n"
                              "52 22 0:61 / /mnt/fuse rw - fuse somefs rw\n";
    const std::pair<std::uint64_t, bool> devices[] = {
        {makedev(8, 1), true},   {makedev(0, 30), true},  {makedev(8, 17), true},
        {makedev(0, 40), true},  {makedev(8, 33), true},  {makedev(0, 42), false},
        {makedev(0, 60), false}, {makedev(8, 49), false}, {makedev(0, 61), false},
        {makedev(9, 9), true},
    };
    for (const auto& [device, keeps] : devices) {
        EXPECT_EQ(KeepsInodeNumbers(table, device), keeps)
            << major(static_cast<dev_t>(device)) << ":" << minor(static_cast<dev_t>(device));
    }
}

TEST(MountTable, UnescapesNames) {
    // Mount fields escape a byte as a backslash and three octal digits: \040 is 32, a space.
    // Labels use \x and two hex digits: \x2f is a slash. An incomplete or invalid escape stays as
    // it is.
    EXPECT_EQ(UnescapeMountField("a\\040b\\011c\\134d\\012"), "a b\tc\\d\n");
    EXPECT_EQ(UnescapeMountField("trailing\\04"), "trailing\\04");
    EXPECT_EQ(UnescapeMountField("\\999"), "\\999");
    EXPECT_EQ(UnescapeLabel("My\\x20Disk\\x2f2"), "My Disk/2");
    EXPECT_EQ(UnescapeLabel("odd\\x2"), "odd\\x2");
    EXPECT_EQ(UnescapeLabel("\\xZZ"), "\\xZZ");
}

TEST(Drives, KindIsZeroWithoutADriveDirectory) {
    TempRoot root;
    root.LinkDrive('E', root.path() + "/unplugged");
    // A regular file stands where the drive's directory or link would be.
    std::ofstream(root.path() + "/drives/F") << "a file";
    EXPECT_EQ(GetDriveKind(root.host(), 'E'), DriveKind::Unknown);
    EXPECT_EQ(GetDriveKind(root.host(), 'F'), DriveKind::Unknown);
    EXPECT_EQ(GetDriveKind(root.host(), 'Q'), DriveKind::Unknown);
    EXPECT_EQ(GetDriveKind(root.host(), '1'), DriveKind::Unknown);
    // The machine decides what holds the temporary root, so only the range of known kinds can be
    // checked. The lower-case letter must reach drive C too.
    const int kind = static_cast<int>(GetDriveKind(root.host(), 'c'));
    EXPECT_GE(kind, 1);
    EXPECT_LE(kind, 5);
}

TEST(Drives, FreeSpaceOfADriveThatAnswers) {
    TempRoot root;
    auto space = QueryFreeSpace(root.host(), 'C');
    ASSERT_TRUE(space.has_value());
    // With one sector per cluster, bytesPerSector alone is the size of an allocation unit.
    EXPECT_EQ(space->sectorsPerCluster, 1u);
    EXPECT_GT(space->bytesPerSector, 0u);
    EXPECT_GT(space->totalClusters, 0u);
    EXPECT_LE(space->freeClusters, space->totalClusters);

    root.LinkDrive('E', root.path() + "/unplugged");
    EXPECT_FALSE(QueryFreeSpace(root.host(), 'E').has_value());
    EXPECT_FALSE(QueryFreeSpace(root.host(), 'Q').has_value());
    EXPECT_EQ(VolumeLabel(root.host(), 'E'), "");
    EXPECT_EQ(VolumeLabel(root.host(), 'C'), ""); // not a mount point
}

TEST(Drives, ARamDiskDriveFollowsItsLink) {
    TempRoot root;
    // The folder has to exist before a file system can be mounted on it.
    fs::create_directories(root.path() + "/ramdisk");
    ScratchMount mount(root.path() + "/ramdisk", "size=1m");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why();
    }
    root.LinkDrive('R', root.path() + "/ramdisk");
    EXPECT_EQ(GetDriveKind(root.host(), 'R'), DriveKind::RamDisk);
    auto space = QueryFreeSpace(root.host(), 'R');
    ASSERT_TRUE(space.has_value());
    // The size option fixes the capacity at 1 MiB: with 4096-byte blocks that is 256 clusters.
    EXPECT_EQ(space->bytesPerSector * space->totalClusters, 1024u * 1024u);
    EXPECT_EQ(VolumeLabel(root.host(), 'R'), ""); // a tmpfs has no device and no label
}

// Each drive is told by what it is: the home, a volume's label, the
// program's own drive, the folder it leads to, or for a stick that is not
// plugged in the folder its link names.
TEST(Drives, ADriveIsLabelledWithWhatItIs) {
    TempRoot root;
    const std::string host = root.path() + "/host";
    const std::string home = host + "/home/ann";
    fs::create_directories(home);
    fs::create_directories(host + "/srv/Projects");
    fs::create_symlink(home, host + "/ann-link");
    UserPlaces places = UserPlaces::FromEnvironment();
    places.home = home;
    root.SetUserPlaces(places);
    root.LinkDrive('D', home);
    root.LinkDrive('H', host + "/ann-link/"); // the home through another link
    root.LinkDrive('P', host + "/srv/Projects");
    root.LinkDrive('U', host + "/media/ann/OLDSTICK"); // not plugged in
    root.Drive('K');
    const std::pair<char, const char*> cases[] = {
        {'C', "KELVANOR"}, {'K', "KELVANOR"}, {'D', "home"}, {'H', "home"},
        {'P', "Projects"}, {'U', "OLDSTICK"}, {'Q', ""}, // no such drive
    };
    for (const auto& [letter, label] : cases) {
        EXPECT_EQ(DriveLabel(root.host(), letter), label) << letter;
    }
    // Without a home of its own (no HOME, "/"), no drive is taken for one.
    places.home = "/";
    root.SetUserPlaces(places);
    root.LinkDrive('R', "/");
    EXPECT_NE(DriveLabel(root.host(), 'R'), "home");
    EXPECT_EQ(DriveLabel(root.host(), 'D'), "ann");
}

// Mounted volumes: an unlabelled one by its mount folder, a labelled one by
// its label, also where the desktop lists no labels (no /dev/disk/by-label).
TEST(Drives, AVolumeIsLabelledByItsLabelElseItsMountFolder) {
    TempRoot root;
    const std::string media = root.path() + "/media/ann";
    fs::create_directories(media + "/1234-ABCD");
    fs::create_directories(media + "/sdb1");
    ScratchMount unlabelled(media + "/1234-ABCD", "size=64k");
    if (!unlabelled.mounted()) {
        GTEST_SKIP() << unlabelled.why();
    }
    root.LinkDrive('E', media + "/1234-ABCD");
    EXPECT_EQ(VolumeLabel(root.host(), 'E'), "");
    EXPECT_EQ(DriveLabel(root.host(), 'E'), "1234-ABCD");

    kelvanor::test::LabelledVolume stick(media + "/sdb1", root.path() + "/stick.img", "STICK");
    if (!stick.mounted()) {
        GTEST_SKIP() << stick.why();
    }
    root.LinkDrive('F', media + "/sdb1");
    EXPECT_EQ(VolumeLabel(root.host(), 'F'), "STICK");
    EXPECT_EQ(DriveLabel(root.host(), 'F'), "STICK");
    // A folder on the volume is no volume of its own.
    fs::create_directories(media + "/sdb1/photos");
    root.LinkDrive('G', media + "/sdb1/photos");
    EXPECT_EQ(DriveLabel(root.host(), 'G'), "photos");
}

} // namespace
