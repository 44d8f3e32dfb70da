// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Drives.h"

#include "platform/MountInfo.h"
#include "platform/Posix.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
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

// The label a file system keeps of itself (ext4, btrfs, xfs, ...), asked of
// a folder on it; "" where it keeps none or cannot tell.
std::string FileSystemLabel(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char label[FSLABEL_MAX + 1] = {};
    const bool read = ::ioctl(fd, FS_IOC_GETFSLABEL, label) == 0;
    ::close(fd);
    return read ? std::string(label) : std::string();
}

// The target a symbolic link names; nothing for another entry.
std::optional<std::string> LinkText(const std::string& path) {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return std::nullopt;
    }
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

// The last name of a path ("STICK" of "/media/ann/STICK/"); "" for "/".
std::string LastName(std::string path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path.substr(path.rfind('/') + 1);
}

// Two paths that lead to the same directory (device and inode).
bool SameDirectory(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           S_ISDIR(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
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
    space.sectorsPerCluster = 1;
    space.bytesPerSector = vfs.f_frsize;
    // Used as df counts it; a file system that answers more available than
    // free blocks (some network ones do) reserves none.
    const std::uint64_t used = vfs.f_blocks > vfs.f_bfree ? vfs.f_blocks - vfs.f_bfree : 0;
    space.freeClusters = vfs.f_bavail;
    space.totalClusters = used + vfs.f_bavail;
    space.reservedClusters = vfs.f_bfree > vfs.f_bavail ? vfs.f_bfree - vfs.f_bavail : 0;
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
    if (!mount || mount->mountPoint != real) {
        return {};
    }
    // The desktop's name of the device (udev's, also for FAT volumes), else
    // the file system's own.
    std::string label;
    if (const std::string device =
            mount->source.starts_with("/dev/") ? RealPath(mount->source) : std::string();
        !device.empty()) {
        constexpr const char* kLabels = "/dev/disk/by-label";
        detail::ForEachHostName(kLabels, [&](int, const char* name, unsigned char) {
            if (name[0] != '.' && RealPath(std::string(kLabels) + "/" + name) == device) {
                label = UnescapeLabel(name);
                return false;
            }
            return true;
        });
    }
    return label.empty() ? FileSystemLabel(real) : label;
}

std::string DriveLabel(const Host& host, char letter) {
    letter = DriveLetterOf(letter);
    if (!IsDriveLetter(letter)) {
        return {};
    }
    const std::string entry = host.DrivesDirectory() + "/" + letter;
    const std::string real = RealPath(DriveRoot(host, letter));
    if (real.empty()) {
        // A stick that is not plugged in: the folder its link names.
        const std::optional<std::string> target = LinkText(entry);
        return target ? LastName(*target) : std::string();
    }
    const std::string& home = host.userPlaces().home;
    if (!home.empty() && home != "/" && SameDirectory(real, home)) {
        return "home";
    }
    if (std::string label = VolumeLabel(host, letter); !label.empty()) {
        return label;
    }
    struct stat there {};
    if (::lstat(entry.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) {
        return "KELVANOR";
    }
    return real == "/" ? real : LastName(real);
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
