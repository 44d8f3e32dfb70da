// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Drives.h"

#include "platform/MountInfo.h"
#include "platform/Posix.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kelvanor::platform {

namespace {

// Answers free-space, kind, label and host-path queries for a lettered drive by building its root
// path under the host's drives directory and asking Linux where that leads. Free space goes
// straight to statvfs; kind and label first resolve the root to a real path, then look up the
// mount holding it in /proc/self/mountinfo. Nothing is cached here, so each call sees the links
// and mounts of that moment.
std::string DriveRoot(const Host& host, char letter) {
    std::string path = host.DrivesDirectory();
    path += '/';
    path += letter;
    path += '/'; // the trailing slash follows the drive link
    return path;
}

// The real path (links resolved) of an existing entry; "" when there is none.
std::string RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string real(resolved);
    std::free(resolved);
    return real;
}

bool ReadsOne(const std::string& path) {
    std::string text = detail::ReadSmallFile(path);
    return !text.empty() && text.front() == '1';
}

// A block device that the kernel calls removable, or one on a USB bus; a
// partition asks its whole disk.
bool IsRemovableBlockDevice(std::string_view source) {
    std::string device = RealPath(std::string(source));
    if (device.empty()) {
        return false;
    }
    std::string name = device.substr(device.rfind('/') + 1);
    // The class entry is a link into the device tree; only its resolved path shows a USB parent or
    // the disk around a partition.
    std::string sysPath = RealPath("/sys/class/block/" + name);
    if (sysPath.empty()) {
        return false;
    }
    if (sysPath.find("/usb") != std::string::npos) {
        return true;
    }
    if (ReadsOne(sysPath + "/removable")) {
        return true;
    }
    struct stat st {};
    if (::stat((sysPath + "/partition").c_str(), &st) == 0) {
        // A partition's directory sits inside its disk's, so cutting the last component of
        // .../sda/sda1 leaves .../sda, whose flag is read.
        return ReadsOne(sysPath.substr(0, sysPath.rfind('/')) + "/removable");
    }
    return false;
}

} // namespace

std::optional<FreeSpace> QueryFreeSpace(const Host& host, char letter) {
    letter = DriveLetterOf(letter);
    if (!IsDriveLetter(letter)) {
        return std::nullopt;
    }
    struct statvfs vfs {};
    if (::statvfs(DriveRoot(host, letter).c_str(), &vfs) != 0) {
        return std::nullopt;
    }
    FreeSpace space;
    // statvfs counts in fragments, so each fragment is given as a cluster of one sector: 1000 free
    // at 4096 bytes make 1 * 4096 * 1000 = 4,096,000 bytes.
    space.sectorsPerCluster = 1;
    space.bytesPerSector = vfs.f_frsize;
    space.freeClusters = vfs.f_bavail;
    space.totalClusters = vfs.f_blocks;
    return space;
}

DriveKind GetDriveKind(const Host& host, char letter) {
    letter = DriveLetterOf(letter);
    if (!IsDriveLetter(letter)) {
        return DriveKind::Unknown;
    }
    std::string real = RealPath(DriveRoot(host, letter));
    struct stat st {};
    if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return DriveKind::Unknown;
    }
    auto mount = FindMount(detail::ReadSmallFile("/proc/self/mountinfo"), real);
    if (!mount) {
        return DriveKind::Fixed;
    }
    return DriveKindOfMount(*mount, IsRemovableBlockDevice);
}

std::string VolumeLabel(const Host& host, char letter) {
    letter = DriveLetterOf(letter);
    if (!IsDriveLetter(letter)) {
        return {};
    }
    std::string real = RealPath(DriveRoot(host, letter));
    if (real.empty()) {
        return {};
    }
    auto mount = FindMount(detail::ReadSmallFile("/proc/self/mountinfo"), real);
    // A label belongs to a whole file system: a drive linked to /home/ann on a mount at /home gets
    // none, nor does a source such as tmpfs.
    if (!mount || mount->mountPoint != real || !mount->source.starts_with("/dev/")) {
        return {};
    }
    std::string device = RealPath(mount->source);
    if (device.empty()) {
        return {};
    }
    constexpr const char* kLabels = "/dev/disk/by-label";
    std::string label;
    detail::ForEachHostName(kLabels, [&](int, const char* name, unsigned char) {
        if (name[0] != '.' && RealPath(std::string(kLabels) + "/" + name) == device) {
            label = UnescapeLabel(name);
            return false;
        }
        return true;
    });
    return label;
}

std::optional<std::string> ResolvedHostPath(const Host& host, std::string_view drivePath) {
    char letter = 0;
    std::vector<std::string_view> components;
    if (!SplitDrivePath(drivePath, letter, components)) {
        return std::nullopt;
    }
    // Only the root is resolved; the components are appended as text, so links below it stay and
    // the target need not exist.
    std::string path = RealPath(DriveRoot(host, letter));
    if (path.empty()) {
        return std::nullopt;
    }
    for (std::string_view component : components) {
        // A drive linked to / yields /docs, not //docs.
        if (path != "/") {
            path += '/';
        }
        path += component;
    }
    return path;
}

} // namespace kelvanor::platform
