// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the kernel's mount table (/proc/self/mountinfo) for the drive
// information. Pure functions over its text, so they can be checked with
// sample lines; Drives.cpp feeds them the real table.

#include "Drives.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::platform {

// One line of the mount table: where it is mounted, the file system type and
// the mount source (a device such as /dev/sdb1, a share, or a name like
// "tmpfs"), the file system's device ("8:1") and the folder of that file
// system the mount shows (not "/" for a bind mount of a folder).
struct MountEntry {
    std::string mountPoint;
    std::string fsType;
    std::string source;
    std::string device;
    std::string root;
};

// The mount that holds a host directory given as a real path (no links):
// the entry whose mount point is the longest prefix of it; of two at the same
// mount point the later one, which covers the earlier.
std::optional<MountEntry> FindMount(std::string_view mountInfo, std::string_view realDirectory);

// The mount points strictly below a host directory given as a real path, each
// relative to it ("media/stick"), in the order of the table.
std::vector<std::string> MountPointsBelow(std::string_view mountInfo,
                                          std::string_view realDirectory);

// Drive kind of the file system of a mount: CD-ROM, remote, RAM disk,
// removable (asks `isRemovableDevice` about a /dev/ source), otherwise fixed.
DriveKind DriveKindOfMount(const MountEntry& mount,
                           const std::function<bool(std::string_view device)>& isRemovableDevice);

// Whether the file system of device `device` (as `st_dev` gives it) keeps a
// file's inode number from one look to the next: false for a FUSE file system
// (a type "fuse", "fuseblk" or "fuse.<name>" in the table), whose program may
// hand out a new number each time the kernel asks for the file again, as
// fusefat does; true for every other, and for a device the table does not
// name.
bool KeepsInodeNumbers(std::string_view mountInfo, std::uint64_t device);

// Undoes the octal escapes of the mount table ("\040" for a blank).
std::string UnescapeMountField(std::string_view field);

// Undoes the hexadecimal escapes of /dev/disk/by-label names ("\x20").
std::string UnescapeLabel(std::string_view name);

} // namespace kelvanor::platform
