// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Host.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor::platform {

// The four counts of a free-space query of a drive root, as `df` counts a
// file system's space: the clusters the user can use are those used and
// those free for the user, so the blocks the file system reserves for the
// system (an ext4's 5 % for root) are neither free nor used, and used and
// free make up df's Use%.
struct FreeSpace {
    std::uint64_t sectorsPerCluster = 1;
    std::uint64_t bytesPerSector = 0; // f_frsize
    std::uint64_t freeClusters = 0;   // f_bavail
    std::uint64_t totalClusters = 0;  // f_blocks - f_bfree + f_bavail
    // Reserved for the system: f_bfree - f_bavail (not in totalClusters).
    std::uint64_t reservedClusters = 0;
};

// statvfs of the drive root; nothing when the drive does not answer (missing
// letter, dangling link, no medium).
std::optional<FreeSpace> QueryFreeSpace(const Host& host, char letter);

// The kind of a drive, numbered as the drive error notices and the disk tools
// number it.
enum class DriveKind { Unknown = 0, Removable = 1, Fixed = 2, Remote = 3, CdRom = 4, RamDisk = 5 };

// Kind of the drive from the mount that holds its root; Unknown where its
// root is no directory.
DriveKind GetDriveKind(const Host& host, char letter);

// The volume label of a drive whose root is a mounted volume, where it has
// one (the desktop's /dev/disk/by-label, else the file system's own label);
// else "".
std::string VolumeLabel(const Host& host, char letter);

// What the drive list shows in brackets after a drive's letter (`d: [home]`),
// so that the user sees what each drive is; the first rule that gives a name:
//  1. "home" for the user's home directory, however the drive leads to it;
//  2. the volume's label, where the drive's root is a labelled volume;
//  3. "KELVANOR" for a drive that is a folder of the system root itself (C,
//     which holds the program), not a link;
//  4. the name of the folder the drive leads to (an unlabelled volume's
//     mount folder), "/" for the host's root;
//  5. for a drive that does not answer, the last name its link gives (the
//     folder a stick that is not plugged in was mounted at).
// "" where none gives a name.
std::string DriveLabel(const Host& host, char letter);

// The host path of a drive path with the drive's link resolved
// (`D:\docs\a.txt` -> `/home/ann/docs/a.txt` with D linked to /home/ann);
// nothing when the path does not map or the drive does not answer.
std::optional<std::string> ResolvedHostPath(const Host& host, std::string_view drivePath);

} // namespace kelvanor::platform
