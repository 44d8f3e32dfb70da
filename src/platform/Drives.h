// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Host.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor::platform {

// The four counts of a free-space query of a drive root.
struct FreeSpace {
    std::uint64_t sectorsPerCluster = 1;
    std::uint64_t bytesPerSector = 0; // f_frsize
    std::uint64_t freeClusters = 0;   // f_bavail
    std::uint64_t totalClusters = 0;  // f_blocks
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

// The volume label of a drive where it has one, else "".
std::string VolumeLabel(const Host& host, char letter);

// The host path of a drive path with the drive's link resolved
// (`D:\docs\a.txt` -> `/home/ann/docs/a.txt` with D linked to /home/ann);
// nothing when the path does not map or the drive does not answer.
std::optional<std::string> ResolvedHostPath(const Host& host, std::string_view drivePath);

} // namespace kelvanor::platform
