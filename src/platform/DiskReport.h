// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Drives.h"
#include "Host.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the disk tools report on a drive: its file system, from the mount
// table and statvfs, and how fragmented its largest files are, from the
// extent maps the file system keeps (FS_IOC_FIEMAP). Everything here only
// reads: no file is opened for writing and no data is flushed.

namespace kelvanor::platform {

// The host directory of a drive root with every link resolved ("" when the
// drive does not answer).
std::string DriveRootDirectory(const Host& host, char letter);

// The file system that holds a drive root.
struct FileSystemReport {
    std::string rootDirectory; // the drive root, links resolved
    std::string mountPoint;    // where its file system is mounted
    std::string fsType;        // "ext4", "vfat", "tmpfs", ...
    std::string source;        // the device ("/dev/sda1") or the share
    std::string label;         // the volume label, "" when none
    DriveKind driveKind = DriveKind::Unknown;
    bool readOnly = false; // mounted read-only
    std::uint64_t blockSize = 0;
    std::uint64_t totalBytes = 0;     // f_blocks x f_frsize
    std::uint64_t freeBytes = 0;      // f_bfree x f_frsize
    std::uint64_t availableBytes = 0; // f_bavail x f_frsize: free to the user
    std::uint64_t totalInodes = 0;    // 0 where the file system has no fixed count
    std::uint64_t freeInodes = 0;
    unsigned long maxNameLength = 0;
};

// Nothing when the drive does not answer.
std::optional<FileSystemReport> ReportFileSystem(const Host& host, char letter);

// The extents of one regular file, counted from its extent map without reading
// or changing the file. Sets `extents` and returns 0, or returns an errno
// (EOPNOTSUPP where the file system keeps no extent map, as tmpfs; ELOOP for
// a link, which is not followed; EINVAL for anything but a regular file,
// which is looked at and never opened).
int CountFileExtents(const std::string& hostPath, std::uint32_t& extents);

// One file of a fragmentation sample.
struct FileFragments {
    std::string relativePath; // below the drive root, "/"-separated
    std::uint64_t size = 0;
    std::uint32_t extents = 0; // 0 when `error` is set
    int error = 0;             // why the extents could not be counted
    // The file the walk found: its extents are counted only while it is that file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

struct FragmentationSample {
    std::vector<FileFragments> files; // the largest files, largest first
    std::uint64_t filesSeen = 0;      // regular files looked at
    bool cut = false;                 // the walk stopped at `maxEntries`
};

// Walks the drive from its root with the listing a scan uses (DriveListing:
// one file system, no mount point entered, a bind mount neither, never
// following a link, passing over the system root and the entries a drive
// path cannot name) looking at up to `maxEntries` entries, and lists the
// `count` largest regular files found, largest first, each with its
// identity; their extents are not counted yet. Every folder is reached from
// the drive root again without following a link, so one swapped for a link
// leads nowhere.
FragmentationSample FindLargestFiles(const Host& host, char letter, std::size_t count,
                                     std::uint64_t maxEntries);

// Counts the extents of the files of a sample that FindLargestFiles made.
// Each file is reached from the drive root as the walk reached it, looked at
// before it is opened (a FIFO or a device node is never opened) and counted
// only while it is still the regular file the walk found; else its `error`
// says why (ELOOP, ENOTDIR, EXDEV, EINVAL, ESTALE, ...).
void CountFragments(const Host& host, char letter, FragmentationSample& sample);

// FindLargestFiles, then CountFragments.
FragmentationSample SampleLargestFiles(const Host& host, char letter, std::size_t count,
                                       std::uint64_t maxEntries);

} // namespace kelvanor::platform
