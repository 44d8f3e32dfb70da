// SPDX-License-Identifier: GPL-3.0-or-later
// The engine pieces of the companions: reading DDRIVE.XLT, the starter, the
// disk tools' reports and wording, on real files in temporary system roots.

#include "disktools/DiskToolText.h"
#include "platform/DiskReport.h"
#include "services/DriveInfo.h"
#include "services/StartupOption.h"
#include "start/Starter.h"
#include "wspace/DriveSpace.h"

#include "core/InstallLayout.h"
#include "platform/ScratchMount.h"
#include "support/RecordingPrograms.h"
#include "support/TempRoot.h"
#include "uninstall/OpenWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace kelvanor {
namespace {

using test::Lines;
using test::TempRoot;

// --- DDRIVE.XLT as WSPACE.EXE reads it ---------------------------------------

TEST(ParseDriveSpace, ReadsWhatWriteDriveInfoWrites) {
    // The four counts are sectors per cluster, bytes per sector, free clusters and all clusters.
    // So the size is 2847 * 512 = 1457664 bytes, with 2371 * 512 = 1213952 of them free. Feeding
    // the writer's own output to the parser keeps the two sides of the format in step.
    const std::string floppy =
        DriveInfoText({1, 512, 2371, 2847}, 'A', platform::DriveKind::Removable);
    std::string problem;
    const auto space = wspace::ParseDriveSpace(floppy, problem);
    ASSERT_TRUE(space.has_value()) << problem;
    EXPECT_EQ(space->picture, "C:\\KELVANOR\\HREMO.BMP");
    // 1457664 / 1024 is 1423.5, a tie that goes to the even 1424. The free space, 1185.5 Kb,
    // becomes 1186 in the same way, while the used space is exactly 238 Kb.
    EXPECT_EQ(space->size, 1424u);
    EXPECT_EQ(space->unit, "Kb");
    EXPECT_EQ(space->freeBytes, 1213952u);
    EXPECT_EQ(space->usedBytes, 243712u);
    EXPECT_EQ(space->freeInUnit, 1186u);
    EXPECT_EQ(space->usedInUnit, 238u);
    EXPECT_EQ(space->freePercent, 83);
    EXPECT_EQ(space->usedPercent, 17);
    EXPECT_EQ(space->driveLetter, 'A');
    EXPECT_EQ(space->driveLine, "Drive - ( A )");
}

TEST(ParseDriveSpace, KindZeroAndSizeZero) {
    std::string problem;
    // Kind 0: no picture line; lone LF and CR line ends are read too.
    auto space =
        wspace::ParseDriveSpace("2 Kb\n512\n1536\n0\n2\n25\n75\nDrive - ( G )\n\n", problem);
    ASSERT_TRUE(space.has_value()) << problem;
    EXPECT_EQ(space->picture, "");
    EXPECT_EQ(space->usedPercent, 75);
    // Size 0: no share lines.
    space = wspace::ParseDriveSpace(DriveInfoText({1, 1, 0, 0}, 'H', platform::DriveKind::Fixed),
                                    problem);
    ASSERT_TRUE(space.has_value()) << problem;
    EXPECT_EQ(space->picture, "C:\\KELVANOR\\HDISK.BMP");
    EXPECT_EQ(space->size, 0u);
    // The shares are optional, so a file without share lines leaves them unset. A share of 0 would
    // be a different statement.
    EXPECT_FALSE(space->freePercent.has_value());
    EXPECT_FALSE(space->usedPercent.has_value());
    EXPECT_EQ(space->driveLetter, 'H');
}

// A file that breaks the format in one place must be refused as a whole, with a reason in problem,
// and never come back as a half-filled result.
TEST(ParseDriveSpace, MalformedFilesAreToldNotGuessed) {
    // The huge share is 2^64 - 1: added to 101 in 64 bits it wraps round to exactly 100, so a
    // check of the sum alone would accept it. The binary case passes its length of 10, because the
    // text begins with a NUL and would otherwise be cut to nothing. The 100,000-character cases
    // show that sheer length is refused like any other error.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"blank lines", "\r\n\r\n"},
        {"too few lines", Lines({"C:\\KELVANOR\\HDISK.BMP", "4 Mb", "1", "2"})},
        {"no unit", Lines({"4", "1", "2", "3", "4", "50", "50", "Drive - ( C )"})},
        {"odd unit", Lines({"4 Gb", "1", "2", "3", "4", "50", "50", "Drive - ( C )"})},
        {"negative", Lines({"4 Mb", "-1", "2", "3", "4", "50", "50", "Drive - ( C )"})},
        {"separators", Lines({"4 Mb", "1,024", "2", "3", "4", "50", "50", "Drive - ( C )"})},
        {"shares not 100", Lines({"4 Mb", "1", "2", "3", "4", "50", "51", "Drive - ( C )"})},
        {"huge share",
         Lines({"4 Mb", "1", "2", "3", "4", "18446744073709551615", "101", "Drive - ( C )"})},
        {"overflow",
         Lines({"4 Mb", "99999999999999999999999", "2", "3", "4", "50", "50", "Drive - ( C )"})},
        {"no drive", Lines({"4 Mb", "1", "2", "3", "4", "50", "50", "Drive C"})},
        {"bad letter", Lines({"4 Mb", "1", "2", "3", "4", "50", "50", "Drive - ( 1 )"})},
        {"binary", std::string("\x00\xff\x10garbage", 10)},
        {"100,000-digit size", Lines({std::string(100000, '4') + " Mb", "1", "2", "3", "4", "50",
                                      "50", "Drive - ( C )"})},
        {"100,000-character drive line", Lines({"4 Mb", "1", "2", "3", "4", "50", "50",
                                                "Drive - ( " + std::string(100000, 'C') + " )"})},
    };
    for (const auto& [what, bytes] : cases) {
        std::string problem;
        EXPECT_FALSE(wspace::ParseDriveSpace(bytes, problem).has_value()) << what;
        EXPECT_FALSE(problem.empty()) << what;
    }
}

// --- ZRSTART.EXE --------------------------------------------------------------

// A ZRKELVA.EXE that records whether it found the start-minimized marker.
void InstallMarkerRecorder(const TempRoot& root, const std::string& log) {
    // The stand for the main program is a shell script that looks for the marker at the moment it
    // runs. That proves the marker was written before the program was started, not merely at some
    // point.
    const std::string path = root.HostPath(layout::kMainProgram);
    std::ofstream(path) << "#!/bin/sh\nif [ -e '" << root.HostPath(kStartMinimizedMarker)
                        << "' ]; then echo minimized; else echo normal; fi >> '" << log << "'\n";
    // A newly written file has no execute permission, and the starter could not run the script
    // without it. The stream above is a temporary, so the script is already flushed and closed
    // here.
    fs::permissions(path, fs::perms::owner_all);
}

// Polls up to 150 times, 20 ms apart, for about 3 seconds in all, and returns the first non-empty
// contents. An empty result means the time ran out, so a comparison with the expected text then
// fails instead of hanging.
std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < 150; ++i) {
        std::string text = test::ReadHostFile(path);
        if (!text.empty()) {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

TEST(Starter, StartsTheProgramWithTheMarker) {
    TempRoot root;
    const std::string log = root.path() + "/started.log";
    InstallMarkerRecorder(root, log);
    ASSERT_EQ(start::StartMainProgramMinimized(root.host()), 0);
    // The script may still be on its way when the starter returns, so its log has to be waited
    // for.
    EXPECT_EQ(WaitForFile(log), "minimized\n");
    // The program takes the marker; the starter leaves it for it.
    EXPECT_TRUE(TakeStartMinimized(root.host()));
}

// A marker left behind by a failed start would be taken by the next ordinary start, which would
// then come up minimized for no reason.
TEST(Starter, MissingProgramLeavesNoMarker) {
    TempRoot root;
    EXPECT_NE(start::StartMainProgramMinimized(root.host()), 0);
    EXPECT_FALSE(root.Exists(kStartMinimizedMarker));
}

TEST(Starter, TheInstalledStarterFindsItsRootWithoutHelp) {
    TempRoot root;
    const std::string log = root.path() + "/started.log";
    InstallMarkerRecorder(root, log);
    const std::string starter = root.HostPath(layout::kStarter);
    // The real starter is copied into the temporary root because its own location is the only clue
    // it gets there. Run from the build directory, it would have no way to find this root.
    fs::copy_file(KELVANOR_START_EXE, starter);
    // Started as the autostart entry starts it: no KELVANOR_ROOT, its own path.
    const std::string command = "env -u KELVANOR_ROOT '" + starter + "'";
    // The value is the wait status of the shell, and 0 means that the command ran and exited with
    // 0. The quotes keep the path whole if it contains spaces.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(WaitForFile(log), "minimized\n");
}

// --- The disk tools' reports ----------------------------------------------------

TEST(DiskReport, FileSystemOfARealDrive) {
    TempRoot root;
    fs::create_directories(root.path() + "/data");
    root.LinkDrive('D', root.path() + "/data");
    const auto report = platform::ReportFileSystem(root.host(), 'D');
    ASSERT_TRUE(report.has_value());
    // The drive is a link and the temporary directory may itself lie behind one, so the expected
    // path has to be resolved before it is compared.
    EXPECT_EQ(report->rootDirectory, fs::canonical(root.path() + "/data").string());
    EXPECT_FALSE(report->fsType.empty());
    EXPECT_FALSE(report->mountPoint.empty());
    EXPECT_TRUE(report->rootDirectory.starts_with(report->mountPoint));
    EXPECT_FALSE(report->readOnly);
    EXPECT_GT(report->totalBytes, 0u);
    // A file system may hold blocks back for the superuser. Those count as free but not as
    // available, so available can be smaller than free but never larger.
    EXPECT_LE(report->availableBytes, report->freeBytes);
    EXPECT_LE(report->freeBytes, report->totalBytes);

    // Two different ways of having no drive: E is linked to a folder that does not exist, and Q
    // was never linked at all. Both must give no report.
    root.LinkDrive('E', root.path() + "/unplugged");
    EXPECT_FALSE(platform::ReportFileSystem(root.host(), 'E').has_value());
    EXPECT_FALSE(platform::ReportFileSystem(root.host(), 'Q').has_value());
}

TEST(DiskReport, ReadOnlyRamDisk) {
    TempRoot root;
    fs::create_directories(root.path() + "/ram");
    // Mounting needs rights that an ordinary test run may lack, in which case the test is skipped
    // with the reason.
    test::ScratchMount mount(root.path() + "/ram", "size=128k");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why();
    }
    // The mount is made writable first and then switched. A remount takes no notice of source and
    // type, which is why both are null.
    ASSERT_EQ(::mount(nullptr, (root.path() + "/ram").c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                      "size=128k"),
              0);
    root.LinkDrive('R', root.path() + "/ram");
    const auto report = platform::ReportFileSystem(root.host(), 'R');
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->fsType, "tmpfs");
    EXPECT_EQ(report->driveKind, platform::DriveKind::RamDisk);
    EXPECT_TRUE(report->readOnly);
    // 128 KB is a whole number of memory pages, for instance 32 pages of 4 KB, so tmpfs has
    // nothing to round and the size can be compared exactly.
    EXPECT_EQ(report->totalBytes, 128u * 1024);
}

TEST(DiskReport, LargestFilesAndTheirPieces) {
    TempRoot root;
    test::DriveBuilder drive = root.Drive('D');
    drive.Dir("docs").File("small.txt", "tiny").File("empty.txt", "");
    drive.Dir("media/deep").File("big.bin", std::string(300 * 1024, 'b'));
    drive.Dir("media").File("mid.bin", std::string(100 * 1024, 'm'));
    // A walk that followed this link would see big.bin twice, giving five files and a second entry
    // of 300 KB at the top.
    drive.Symlink("link-to-big", "media/deep/big.bin");
    // The program's own install directory lies outside drive D here, so the
    // walk sees exactly these four files.
    const auto sample = platform::SampleLargestFiles(root.host(), 'D', 3, 1000);
    // All four files are counted, though at most three are kept. The list runs from the largest
    // down, so empty.txt is the one that drops out.
    EXPECT_EQ(sample.filesSeen, 4u);
    EXPECT_FALSE(sample.cut);
    ASSERT_EQ(sample.files.size(), 3u);
    EXPECT_EQ(sample.files[0].relativePath, "media/deep/big.bin");
    EXPECT_EQ(sample.files[0].size, 300u * 1024);
    EXPECT_EQ(sample.files[1].relativePath, "media/mid.bin");
    EXPECT_EQ(sample.files[2].relativePath, "docs/small.txt");
    const auto report = platform::ReportFileSystem(root.host(), 'D');
    ASSERT_TRUE(report.has_value());
    for (const auto& file : sample.files) {
        if (file.error == EOPNOTSUPP) {
            continue; // a file system without extent maps
        }
        EXPECT_EQ(file.error, 0) << file.relativePath;
        EXPECT_GE(file.extents, 1u) << file.relativePath;
    }

    // A walk cut short says so.
    const auto cut = platform::SampleLargestFiles(root.host(), 'D', 3, 2);
    // With a limit of two files out of four the walk has to stop early. Which files it met by then
    // depends on directory order, so only the flag and the count are checked.
    EXPECT_TRUE(cut.cut);
    EXPECT_LE(cut.filesSeen, 2u);
}

TEST(DiskReport, TheWalkPassesOverTheSystemRootAndNeverWrites) {
    TempRoot scratch;
    // A system root inside the folder that drive S is linked to.
    const std::string outer = scratch.path() + "/outer";
    const std::string systemRoot = outer + "/kelvanor";
    // The system root sits inside the very folder that S shows, and its own drives/S leads back
    // out to that folder. HUGE.BIN is four times the size of outside.bin, so it would head the
    // list if the walk went in there.
    fs::create_directories(systemRoot + "/drives/C/KELVANOR");
    fs::create_directory_symlink(outer, systemRoot + "/drives/S");
    std::ofstream(systemRoot + "/drives/C/KELVANOR/HUGE.BIN", std::ios::binary)
        << std::string(200 * 1024, 'h');
    const std::string outside = outer + "/outside.bin";
    std::ofstream(outside, std::ios::binary) << std::string(50 * 1024, 'o');
    struct stat before {};
    ASSERT_EQ(::stat(outside.c_str(), &before), 0);

    const platform::Host host(systemRoot);
    const auto sample = platform::SampleLargestFiles(host, 'S', 5, 1000);
    ASSERT_EQ(sample.files.size(), 1u);
    EXPECT_EQ(sample.files[0].relativePath, "outside.bin");
    EXPECT_EQ(sample.filesSeen, 1u);
    struct stat after {};
    ASSERT_EQ(::stat(outside.c_str(), &after), 0);
    // The nanoseconds are compared as well, since the whole test can pass within one second. The
    // change time also betrays a write whose modification time was put back afterwards.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

// Both folders belong to one file system, so comparing device numbers would not tell the mounted
// folder from an ordinary one.
TEST(DiskReport, TheWalkPassesOverABindMountBelowTheDrive) {
    // D:\MNT shows X:\OUTSIDE, a folder of the same file system.
    TempRoot root;
    root.Drive('D').File("small.txt", "tiny");
    root.Drive('X').Dir("OUTSIDE").File("huge.bin", std::string(100 * 1024, 'h'));
    // Being declared after root, this object is destroyed before it.
    const test::ScratchMount bind(root.Drive('D').Dir("MNT").HostPath(),
                                  test::ScratchMount::Bind{root.HostPath("X:\\OUTSIDE")});
    if (!bind.mounted()) {
        GTEST_SKIP() << bind.why();
    }
    const auto sample = platform::FindLargestFiles(root.host(), 'D', 5, 1000);
    // Had the walk gone into MNT, huge.bin would stand first and two files would have been seen.
    ASSERT_EQ(sample.files.size(), 1u);
    EXPECT_EQ(sample.files[0].relativePath, "small.txt");
    EXPECT_EQ(sample.filesSeen, 1u);
}

// The walk and the counting are separate calls here, which gives the test a gap in which to change
// the drive. The sample carries only what the walk found, so the counting must check again what
// now stands at each path.
TEST(DiskReport, CountsOnlyTheRegularFilesTheWalkFoundOnTheDrive) {
    // Between the walk and the counting, what the walk found is swapped for a
    // link, a FIFO or a device node; each stands in a watched place, and no
    // open may reach it.
    enum class Swap { FolderForLink, FileForFifo, FileForDevice };
    struct Case {
        const char* what;
        Swap swap;
    };
    const Case cases[] = {
        {"a folder swapped for a link to a folder outside the drive", Swap::FolderForLink},
        {"a file swapped for a FIFO", Swap::FileForFifo},
        {"a file swapped for a device node", Swap::FileForDevice},
    };
    // Counts the cases that really ran, so that a machine where none could be set up reports a
    // skip and not a pass.
    std::size_t ran = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        const test::DriveBuilder drive = root.Drive('D');
        drive.Dir("media/deep").File("big.bin", std::string(300 * 1024, 'b'));
        drive.Dir("media").File("mid.bin", std::string(100 * 1024, 'm'));
        drive.Dir("docs").File("small.txt", "tiny");
        // Outside the drive: a folder shaped like media/, with a regular file
        // and a FIFO where the walk saw the two largest files.
        const std::string outside = root.path() + "/outside";
        fs::create_directories(outside + "/deep");
        // This is a regular file at the same relative path. Reached through the link it would be
        // counted without any error, and the checks on error and extents below would catch that.
        std::ofstream(outside + "/deep/big.bin", std::ios::binary) << std::string(400 * 1024, 'o');
        ASSERT_EQ(test::MakeNode(outside + "/mid.bin", false), "");

        platform::FragmentationSample sample = platform::FindLargestFiles(root.host(), 'D', 3, 100);
        ASSERT_EQ(sample.files.size(), 3u);
        // If mid.bin were not in the sample, swapping it would prove nothing.
        ASSERT_EQ(sample.files[1].relativePath, "media/mid.bin");

        const std::string media = drive.HostPath() + "/media";
        std::vector<std::string> swapped; // the sample's files no longer there
        test::OpenWatch watch;
        switch (c.swap) {
        case Swap::FolderForLink:
            fs::rename(media, media + ".old");
            fs::create_directory_symlink(outside, media);
            // Both files lie below media, so replacing that one folder takes both away.
            swapped = {"media/deep/big.bin", "media/mid.bin"};
            watch.Add(outside);
            watch.Add(outside + "/deep");
            watch.Add(outside + "/mid.bin");
            break;
        case Swap::FileForFifo:
        case Swap::FileForDevice:
            // Creating a node can fail for want of rights, above all a device node. The reason is
            // printed and the loop goes on, because GTEST_SKIP would leave the whole test and drop
            // the remaining cases.
            if (const std::string why =
                    test::MakeNode(media + "/mid.bin", c.swap == Swap::FileForDevice);
                !why.empty()) {
                std::cout << "Passed over: " << why << "\n";
                continue;
            }
            // The counting may look at an entry to learn its type. Where the watch cannot tell
            // that from an open, its answer would say nothing.
            if (!test::OpenWatch::TellsLooksFromOpens(media + "/mid.bin")) {
                GTEST_SKIP() << "this kernel reports looking at an entry as opening it";
            }
            swapped = {"media/mid.bin"};
            watch.Add(media + "/mid.bin");
            break;
        }
        // A watch that was never set up would also report no opens, and the check after the
        // counting would pass without meaning.
        ASSERT_TRUE(watch.watching());

        platform::CountFragments(root.host(), 'D', sample);

        EXPECT_FALSE(watch.Opened());
        for (const platform::FileFragments& file : sample.files) {
            SCOPED_TRACE(file.relativePath);
            const bool gone =
                std::find(swapped.begin(), swapped.end(), file.relativePath) != swapped.end();
            if (gone) {
                EXPECT_NE(file.error, 0);
                EXPECT_EQ(file.extents, 0u);
            } else if (file.error != EOPNOTSUPP) {
                // Files that were not swapped must still be counted: one entry that has changed
                // does not stop the rest.
                EXPECT_EQ(file.error, 0);
                EXPECT_GE(file.extents, 1u);
            }
        }
        ++ran;
    }
    if (ran == 0) {
        GTEST_SKIP() << "no case could be set up";
    }
}

TEST(DiskReport, EachRunOfDataBetweenHolesIsAPiece) {
    TempRoot root;
    // Three blocks of data with holes between them: three extents.
    const std::string path = root.path() + "/sparse.bin";
    {
        // The inner block closes the stream, so all the data has been handed to the file before
        // its extents are counted.
        std::ofstream out(path, std::ios::binary);
        for (int at : {0, 1, 2}) {
            // Seeking past the end and writing there leaves a hole. The data lies at 0, 1 MB and 2
            // MB, 4096 bytes each time, so no two pieces can touch and merge.
            out.seekp(at * 1024 * 1024);
            out << std::string(4096, 's');
        }
    }
    std::uint32_t extents = 0;
    const int error = platform::CountFileExtents(path, extents);
    if (error == EOPNOTSUPP) {
        GTEST_SKIP() << "no extent maps on this file system";
    }
    ASSERT_EQ(error, 0);
    EXPECT_EQ(extents, 3u);

    // One variable serves all three failing calls. That it still holds 99 at the end shows that a
    // failure leaves the caller's count alone.
    std::uint32_t none = 99;
    EXPECT_EQ(platform::CountFileExtents(root.path() + "/missing", none), ENOENT);
    EXPECT_EQ(platform::CountFileExtents(root.path(), none), EINVAL); // a directory
    fs::create_symlink(path, root.path() + "/link");
    EXPECT_EQ(platform::CountFileExtents(root.path() + "/link", none), ELOOP); // not followed
    EXPECT_EQ(none, 99u);
}

// --- Their wording -------------------------------------------------------------

TEST(DiskToolText, Sizes) {
    // Below 1024 only the bytes are given, with the singular for 1. From there on a rounded figure
    // with one decimal comes first: 1457664 / 1048576 is about 1.39 and reads 1.4 MB, while
    // 270582939648 is exactly 252 * 2^30.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1,023 bytes"},
        {1024, "1.0 KB (1,024 bytes)"},
        {1457664, "1.4 MB (1,457,664 bytes)"},
        {270582939648, "252.0 GB (270,582,939,648 bytes)"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(disktools::SizeText(bytes), text);
    }
    EXPECT_EQ(disktools::ShortSizeText(270582939648), "252.0 GB");
}

TEST(DiskToolText, CheckRowsSayWhatThePlatformFound) {
    platform::FileSystemReport report;
    report.rootDirectory = "/media/ann/STICK";
    report.mountPoint = "/media/ann/STICK";
    report.fsType = "vfat";
    report.source = "/dev/sdb1";
    report.label = "STICK";
    report.driveKind = platform::DriveKind::Removable;
    report.readOnly = true;
    report.blockSize = 4096;
    // The three figures are all different so that mixed-up rows show. Free space is the available
    // 2 MB, used is 8 - 3 = 5 MB, and reserved is 3 - 2 = 1 MB; together they make up the 8 MB
    // again.
    report.totalBytes = 8 * 1024 * 1024;
    report.freeBytes = 3 * 1024 * 1024;
    report.availableBytes = 2 * 1024 * 1024;
    const auto rows = disktools::CheckRows(report);
    auto value = [&](const std::string& caption) {
        for (const auto& [c, v] : rows) {
            if (c == caption) {
                return v;
            }
        }
        // A caption without a row gives this text, so a test can also check that a row is absent.
        // It is spelled as a std::string because both returns of the lambda must have the same
        // type.
        return std::string("(none)");
    };
    EXPECT_EQ(value("Kind of drive"), "Removable disk");
    EXPECT_EQ(value("File system"), "vfat");
    EXPECT_EQ(value("Device"), "/dev/sdb1");
    EXPECT_EQ(value("Label"), "STICK");
    EXPECT_EQ(value("Access"), "Read-only");
    EXPECT_EQ(value("Size"), "8.0 MB (8,388,608 bytes)");
    EXPECT_EQ(value("Free space"), "2.0 MB (2,097,152 bytes)");
    EXPECT_EQ(value("Used space"), "5.0 MB (5,242,880 bytes)");
    EXPECT_EQ(value("Reserved"), "1.0 MB (1,048,576 bytes) kept back for the system");
    EXPECT_EQ(value("Files and folders"), "(none)"); // vfat has no inode count
    const std::string verdict = disktools::CheckVerdict(report);
    // Only the parts that matter to the user are looked for, which leaves the rest of the sentence
    // free to change.
    EXPECT_NE(verdict.find("read-only"), std::string::npos);
    EXPECT_NE(verdict.find("nothing was written"), std::string::npos);
    EXPECT_NE(verdict.find("fsck on /dev/sdb1"), std::string::npos);
}

TEST(DiskToolText, FragmentationSummary) {
    platform::FragmentationSample sample;
    EXPECT_EQ(disktools::FragmentationSummary(sample), "The drive holds no files to look at.");
    sample.filesSeen = 1200;
    // Each entry holds path, size, extents and error. Here a and b have one extent, c has four,
    // and d has an error and so counts in neither group: 2 + 1 + 1 = 4.
    sample.files = {{"a", 9, 1, 0}, {"b", 8, 1, 0}, {"c", 7, 4, 0}, {"d", 6, 0, EOPNOTSUPP}};
    EXPECT_EQ(disktools::FragmentationSummary(sample),
              "Of the 4 largest files (among 1,200 files), 2 lie in one piece and 1 is split into "
              "4 pieces. For 1 file the file system keeps no map of pieces, or the file could not "
              "be read.");
    // The cut flag changes the words in brackets, since 1,200 is then no longer the full count.
    // With two split files the text names the highest number of pieces, 7 out of 3 and 7, and the
    // verbs change between singular and plural.
    sample.cut = true;
    sample.files = {{"a", 9, 3, 0}, {"b", 8, 7, 0}, {"c", 7, 1, 0}};
    EXPECT_EQ(disktools::FragmentationSummary(sample),
              "Of the 3 largest files (among 1,200 files looked at; the drive holds more), 1 lies "
              "in one piece and 2 are split into up to 7 pieces.");
    EXPECT_NE(disktools::DefragAdvice().find("need no defragmenting"), std::string::npos);
}

} // namespace
} // namespace kelvanor
