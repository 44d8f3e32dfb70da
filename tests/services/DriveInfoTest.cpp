// SPDX-License-Identifier: GPL-3.0-or-later
// Drive information, the Run value, the minimized start and the disk tools'
// drive, on real files in temporary system roots.

#include "services/DriveInfo.h"
#include "services/StartupOption.h"

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "platform/DiskReport.h"
#include "platform/Drives.h"
#include "platform/ScratchMount.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace kelvanor {
namespace {

using platform::DriveKind;
using platform::FreeSpace;
using test::Lines;
using test::ScratchMount;
using test::TempRoot;

// Counts of a file system with one-byte clusters: size and free bytes as given.
FreeSpace Bytes(std::uint64_t size, std::uint64_t free) {
    return FreeSpace{1, 1, free, size};
}

struct InfoCase {
    const char* what;
    FreeSpace space;
    char letter;
    int kind;
    std::string expected;
};

TEST(DriveInfoText, LinesForEachSizeAndKind) {
    constexpr std::uint64_t kMb = 1024 * 1024;
    const InfoCase cases[] = {
        // 1.44 MB floppy: 2847 clusters of one 512-byte sector, 2371 free.
        {"floppy", FreeSpace{1, 512, 2371, 2847}, 'A', 1,
         Lines({"C:\\KELVANOR\\HREMO.BMP", "1424 Kb", "1213952", "243712", "1186", "238", "83",
                "17", "Drive - ( A )", ""})},
        // 2.5 Mb rounds to 2 (even): still in Kb.
        {"2.5 MB", Bytes(5 * kMb / 2, kMb), 'B', 2,
         Lines({"C:\\KELVANOR\\HDISK.BMP", "2560 Kb", "1048576", "1572864", "1024", "1536", "40",
                "60", "Drive - ( B )", ""})},
        // 3.5 Mb rounds to 4 (even): in Mb; free 1.5 Mb rounds to 2.
        {"3.5 MB", Bytes(7 * kMb / 2, 3 * kMb / 2), 'C', 3,
         Lines({"C:\\KELVANOR\\HDISK.BMP", "4 Mb", "1572864", "2097152", "2", "2", "43", "57",
                "Drive - ( C )", ""})},
        // 2.5 Mb free of 4.5: 2 and 4 Mb; shares 55.55... and 44.44...
        {"halves in Mb", Bytes(9 * kMb / 2, 5 * kMb / 2), 'D', 4,
         Lines({"C:\\KELVANOR\\HCDRO.BMP", "4 Mb", "2621440", "2097152", "2", "2", "56", "44",
                "Drive - ( D )", ""})},
        // Free share 12.5 % rounds down to 12, used 87.5 % up to 88.
        {"share 12.5", Bytes(8 * kMb, kMb), 'E', 5,
         Lines({"C:\\KELVANOR\\HDISK.BMP", "8 Mb", "1048576", "7340032", "1", "7", "12", "88",
                "Drive - ( E )", ""})},
        // Free share 37.5 % rounds up to 38, used 62.5 % down to 62.
        {"share 37.5", Bytes(8 * kMb, 3 * kMb), 'F', 2,
         Lines({"C:\\KELVANOR\\HDISK.BMP", "8 Mb", "3145728", "5242880", "3", "5", "38", "62",
                "Drive - ( F )", ""})},
        // Kind 0: no picture line, the file begins with the size.
        {"kind 0", Bytes(2048, 512), 'G', 0,
         Lines({"2 Kb", "512", "1536", "0", "2", "25", "75", "Drive - ( G )", ""})},
        // Size 0: no percentage lines (no division by zero).
        {"size 0", Bytes(0, 0), 'H', 2,
         Lines({"C:\\KELVANOR\\HDISK.BMP", "0 Kb", "0", "0", "0", "0", "Drive - ( H )", ""})},
        // A kind the table does not know gets no picture either.
        {"kind 9", Bytes(1024, 1024), 'I', 9,
         Lines({"1 Kb", "1024", "0", "1", "0", "100", "0", "Drive - ( I )", ""})},
    };
    for (const InfoCase& c : cases) {
        EXPECT_EQ(DriveInfoText(c.space, c.letter, static_cast<DriveKind>(c.kind)), c.expected)
            << c.what;
    }
}

TEST(DriveInfoText, SharesAlwaysAddUpToAHundred) {
    for (std::uint64_t size : {1u, 2u, 8u, 200u, 400u, 1000u, 1023u}) {
        for (std::uint64_t free = 0; free <= size; ++free) {
            std::string text = DriveInfoText(Bytes(size, free), 'C', DriveKind::Unknown);
            // Lines 6 and 7 of a kind-0 file are the two shares.
            std::vector<std::string> lines;
            for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos;
                 at = end + 2) {
                lines.push_back(text.substr(at, end - at));
            }
            ASSERT_EQ(lines.size(), 9u);
            EXPECT_EQ(std::stoi(lines[5]) + std::stoi(lines[6]), 100) << free << "/" << size;
        }
    }
}

TEST(DriveInfoText, HugeDrivesNeitherOverflowNorLosePrecision) {
    // 2^60 bytes, half of them free: beyond what a double holds exactly.
    const std::uint64_t clusters = std::uint64_t{1} << 48;
    const std::string text =
        DriveInfoText(FreeSpace{8, 512, clusters / 2, clusters}, 'Z', DriveKind::Fixed);
    EXPECT_EQ(text, Lines({"C:\\KELVANOR\\HDISK.BMP", "1099511627776 Mb", "576460752303423488",
                           "576460752303423488", "549755813888", "549755813888", "50", "50",
                           "Drive - ( Z )", ""}));
}

TEST(WriteDriveInfo, WritesTheFileForARealDrive) {
    TempRoot root;
    root.Write(layout::kDriveInfoFile, "old contents");
    ASSERT_EQ(WriteDriveInfo(root.host(), layout::kDriveInfoFile, 'C', DriveKind::Fixed), 1);

    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(root.HostPath("C:\\").c_str(), &vfs), 0);
    const std::string written = root.Read(layout::kDriveInfoFile);
    // Lines 1 and 2 and the last ones do not move while other programs write.
    EXPECT_EQ(written.rfind("C:\\KELVANOR\\HDISK.BMP\r\n", 0), 0u) << written;
    EXPECT_TRUE(written.ends_with("\r\nDrive - ( C )\r\n\r\n")) << written;
    // The size is the space the user can use: used and available.
    const std::uint64_t size =
        std::uint64_t{vfs.f_frsize} * (vfs.f_blocks - vfs.f_bfree + vfs.f_bavail);
    const std::uint64_t mb = (size + 512 * 1024) / (1024 * 1024);
    EXPECT_NE(written.find("\r\n" + std::to_string(mb) + " Mb\r\n"), std::string::npos) << written;
}

// What df says of the file system holding a host directory, in bytes.
struct DfLine {
    std::uint64_t used = 0;
    std::uint64_t available = 0;
    int usePercent = -1;
};
std::optional<DfLine> Df(const std::string& directory) {
    std::FILE* out = ::popen(("df -B1 --output=used,avail,pcent '" + directory + "'").c_str(), "r");
    if (out == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, out) != nullptr) {
        text += chunk;
    }
    if (::pclose(out) != 0) {
        return std::nullopt;
    }
    DfLine line;
    const std::size_t values = text.find('\n');
    if (values == std::string::npos ||
        std::sscanf(text.c_str() + values + 1, "%" SCNu64 " %" SCNu64 " %d%%", &line.used,
                    &line.available, &line.usePercent) != 3) {
        return std::nullopt;
    }
    return line;
}

// An ext4 volume that keeps 5 % of its blocks back for the system: the
// drive information tells what df tells, neither free nor used counting
// those blocks, and the shares are df's Use% as the file rounds it.
TEST(WriteDriveInfo, AgreesWithDfOnAFileSystemThatKeepsBlocksBack) {
    TempRoot root;
    const std::string volume = root.path() + "/volume";
    const test::ReservingVolume ext4(volume);
    if (!ext4.mounted()) {
        GTEST_SKIP() << ext4.why();
    }
    std::ofstream(volume + "/data", std::ios::binary) << std::string(20 << 20, 'd');
    ::sync();
    root.LinkDrive('R', volume);
    const std::optional<DfLine> df = Df(volume);
    ASSERT_TRUE(df.has_value()) << "df did not answer";
    const auto space = platform::QueryFreeSpace(root.host(), 'R');
    ASSERT_TRUE(space.has_value());
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(volume.c_str(), &vfs), 0);
    ASSERT_GT(vfs.f_bfree, vfs.f_bavail) << "mkfs.ext4 -m 5 kept no blocks back";
    EXPECT_EQ(space->reservedClusters * space->bytesPerSector,
              std::uint64_t{vfs.f_bfree - vfs.f_bavail} * vfs.f_frsize);

    ASSERT_EQ(WriteDriveInfo(root.host(), layout::kDriveInfoFile, 'R', DriveKind::Removable), 1);
    const std::string written = root.Read(layout::kDriveInfoFile);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < written.size();) {
        const std::size_t end = written.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << written;
        lines.push_back(written.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 10u) << written; // nine lines and the closing empty one
    const std::uint64_t free = std::stoull(lines[2]);
    const std::uint64_t used = std::stoull(lines[3]);
    EXPECT_EQ(free, df->available);
    EXPECT_EQ(used, df->used);
    EXPECT_EQ(lines[1], std::to_string((used + free + (1 << 19)) >> 20) + " Mb");
    // df rounds its Use% up, the file to the nearest: the same share.
    const double share = 100.0 * static_cast<double>(used) / static_cast<double>(used + free);
    EXPECT_EQ(df->usePercent, static_cast<int>(std::ceil(share)));
    EXPECT_NEAR(std::stoi(lines[7]), share, 0.5);
    EXPECT_EQ(std::stoi(lines[6]) + std::stoi(lines[7]), 100);
}

TEST(WriteDriveInfo, SilentDriveTouchesNoFile) {
    TempRoot root;
    root.LinkDrive('E', root.path() + "/unplugged");
    root.Write(layout::kDriveInfoFile, "kept");
    EXPECT_EQ(WriteDriveInfo(root.host(), layout::kDriveInfoFile, 'E', DriveKind::Removable), 0);
    EXPECT_EQ(WriteDriveInfo(root.host(), layout::kDriveInfoFile, 'Q', DriveKind::Fixed), 0);
    EXPECT_EQ(root.Read(layout::kDriveInfoFile), "kept");
}

TEST(WriteDriveInfo, UnwritableFileStillCountsAsDone) {
    TempRoot root;
    // A directory where the file should go: it cannot be deleted or written.
    fs::create_directories(root.HostPath(layout::kDriveInfoFile));
    EXPECT_EQ(WriteDriveInfo(root.host(), layout::kDriveInfoFile, 'C', DriveKind::Fixed), 1);
    EXPECT_TRUE(fs::is_directory(root.HostPath(layout::kDriveInfoFile)));
}

TEST(WriteDriveInfo, RamDiskOfOneMegabyteInKb) {
    TempRoot root;
    fs::create_directories(root.path() + "/ramdisk");
    ScratchMount mount(root.path() + "/ramdisk", "size=1m");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why();
    }
    root.LinkDrive('R', root.path() + "/ramdisk");
    {
        std::ofstream(root.path() + "/ramdisk/quarter", std::ios::binary)
            << std::string(256 * 1024, 'x');
    }
    const DriveKind kind = platform::GetDriveKind(root.host(), 'R');
    ASSERT_EQ(kind, DriveKind::RamDisk);
    ASSERT_EQ(WriteDriveInfo(root.host(), layout::kDriveInfoFile, 'R', kind), 1);
    EXPECT_EQ(root.Read(layout::kDriveInfoFile),
              Lines({"C:\\KELVANOR\\HDISK.BMP", "1024 Kb", "786432", "262144", "768", "256", "75",
                     "25", "Drive - ( R )", ""}));
}

TEST(GetDriveKind, WhatThisMachineCanMake) {
    TempRoot root;
    root.LinkDrive('M', root.path() + "/missing");
    EXPECT_EQ(platform::GetDriveKind(root.host(), 'M'), DriveKind::Unknown);

    fs::create_directories(root.path() + "/plain");
    root.LinkDrive('P', root.path() + "/plain");
    const platform::FileSystemReport report = *platform::ReportFileSystem(root.host(), 'P');
    if (report.fsType == "ext4" || report.fsType == "xfs" || report.fsType == "btrfs") {
        // On a fixed disk unless the disk itself is removable.
        EXPECT_EQ(platform::GetDriveKind(root.host(), 'P'), DriveKind::Fixed) << report.source;
    }

    fs::create_directories(root.path() + "/ram");
    ScratchMount mount(root.path() + "/ram", "size=64k");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why();
    }
    root.LinkDrive('R', root.path() + "/ram");
    EXPECT_EQ(platform::GetDriveKind(root.host(), 'R'), DriveKind::RamDisk);
}

TEST(ApplyRunValue, SetReadAndDeleteTheEntry) {
    TempRoot root;
    const std::string entry = root.path() + "/autostart/ZR Kelvanor.desktop";
    EXPECT_EQ(ApplyRunValue(root.host(), true), RunValueChange::Set);
    EXPECT_EQ(ReadRunValue(root.host(), layout::kRunValueName), 1);
    const std::string text = test::ReadHostFile(entry);
    EXPECT_NE(text.find("Exec=\"" + root.HostPath(layout::kStarter) + "\"\n"), std::string::npos)
        << text;
    // Setting it again replaces it; no temporary file is left beside it.
    EXPECT_EQ(ApplyRunValue(root.host(), true), RunValueChange::Set);
    EXPECT_EQ(test::HostEntries(root.path() + "/autostart"),
              std::vector<std::string>{"ZR Kelvanor.desktop"});

    EXPECT_EQ(ApplyRunValue(root.host(), false), RunValueChange::Deleted);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(ReadRunValue(root.host(), layout::kRunValueName), 0);
    // Deleting a value that is not there is a failure.
    EXPECT_EQ(ApplyRunValue(root.host(), false), RunValueChange::Failed);
}

TEST(ApplyRunValue, KeyThatCannotBeOpened) {
    TempRoot root;
    // A plain file where the autostart folder should be.
    std::ofstream(root.path() + "/autostart") << "not a folder";
    EXPECT_EQ(ApplyRunValue(root.host(), true), RunValueChange::Failed);
    EXPECT_EQ(ApplyRunValue(root.host(), false), RunValueChange::Failed);
    EXPECT_EQ(test::ReadHostFile(root.path() + "/autostart"), "not a folder");
}

TEST(StartMinimized, MarkerCountsForOneStart) {
    TempRoot root;
    EXPECT_FALSE(TakeStartMinimized(root.host()));
    ASSERT_EQ(MarkStartMinimized(root.host()), 0);
    EXPECT_TRUE(root.Exists(kStartMinimizedMarker));
    EXPECT_TRUE(TakeStartMinimized(root.host()));
    EXPECT_FALSE(root.Exists(kStartMinimizedMarker));
    EXPECT_FALSE(TakeStartMinimized(root.host()));
}

TEST(DiskToolDrive, HandsOverTheLetterAndTheHostDirectory) {
    TempRoot root;
    fs::create_directories(root.path() + "/home");
    root.LinkDrive('D', root.path() + "/home");
    ASSERT_EQ(WriteDiskToolDrive(root.host(), 'd'), 0);
    EXPECT_EQ(root.Read(kDiskToolDriveFile),
              Lines({"D:\\", fs::canonical(root.path() + "/home").string()}));
    EXPECT_EQ(ReadDiskToolDrive(root.host()), 'D');

    // A drive that does not answer is handed over all the same.
    root.LinkDrive('E', root.path() + "/unplugged");
    ASSERT_EQ(WriteDiskToolDrive(root.host(), 'E'), 0);
    EXPECT_EQ(root.Read(kDiskToolDriveFile), Lines({"E:\\", ""}));
    EXPECT_EQ(ReadDiskToolDrive(root.host()), 'E');
}

TEST(DiskToolDrive, MissingOrMalformedFileNamesNoDrive) {
    TempRoot root;
    EXPECT_EQ(ReadDiskToolDrive(root.host()), std::nullopt);
    for (std::string_view bytes : {"", "\r\n", "D:\r\n", "D:\\x\r\n", "1:\\\r\n", "DD:\\"}) {
        root.Write(kDiskToolDriveFile, bytes);
        EXPECT_EQ(ReadDiskToolDrive(root.host()), std::nullopt) << bytes;
    }
    root.Write(kDiskToolDriveFile, "f:\\");
    EXPECT_EQ(ReadDiskToolDrive(root.host()), 'F');
}

} // namespace
} // namespace kelvanor
