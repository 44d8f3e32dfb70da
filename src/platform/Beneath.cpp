// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OpenInPlace.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <linux/openat2.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace kelvanor::platform::detail {

namespace {

// The id of the mount an open file lies on, from /proc/self/fdinfo (which
// tells it since Linux 3.15); nothing where it does not.
std::optional<std::uint64_t> MountIdOf(int fd) {
    const std::string info = ReadSmallFile("/proc/self/fdinfo/" + std::to_string(fd));
    constexpr std::string_view kField = "mnt_id:";
    constexpr std::string_view kLaterField = "\nmnt_id:";
    std::size_t at = info.starts_with(kField) ? 0 : info.find(kLaterField);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    at = info.find_first_not_of(" \t", info.find(':', at) + 1);
    std::uint64_t id = 0;
    if (at == std::string::npos ||
        std::from_chars(info.data() + at, info.data() + info.size(), id).ec != std::errc()) {
        return std::nullopt;
    }
    return id;
}

} // namespace

bool IsMountRoot(const struct statx& sx) {
    return (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

bool IsMountPoint(int fd, int parentFd) {
    // Linux 5.8 and later tell a mount root by an attribute of its own.
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    // Else a mount root lies on another mount than the directory holding it;
    // a bind mount of the same file system differs from it in nothing else.
    const std::optional<std::uint64_t> own = MountIdOf(fd);
    const std::optional<std::uint64_t> parent = MountIdOf(parentFd);
    if (own && parent) {
        return *own != *parent;
    }
    struct stat ownStat {};
    struct stat parentStat {};
    if (::fstat(fd, &ownStat) != 0 || ::fstat(parentFd, &parentStat) != 0) {
        return true; // cannot be told: taken for one, so nothing in it is touched
    }
    return ownStat.st_dev != parentStat.st_dev;
}

int OpenRegularFileAt(int dirFd, const char* name, int flags, UniqueFd& file, struct stat& st) {
    UniqueFd look(::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!look.valid()) {
        return errno;
    }
    if (::fstat(look.get(), &st) != 0) {
        return errno;
    }
    if (S_ISLNK(st.st_mode)) {
        return ELOOP;
    }
    if (!S_ISREG(st.st_mode)) {
        return EINVAL;
    }
    // The file just looked at, opened through its own descriptor: whatever
    // has taken its name meanwhile is not reached.
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(look.get());
    file.Reset(::open(byDescriptor.c_str(), (flags & ~O_NOFOLLOW) | O_NOCTTY | O_CLOEXEC));
    return file.valid() ? 0 : errno;
}

namespace {

// Opens the directory of `components` below an open directory without
// following any symbolic link (nor entering a mount point, when `mounts`
// says so): one openat2 call where the kernel has it, else one openat per
// component. The components must fit in one host path.
int OpenPiece(int fromFd, std::span<const std::string_view> components, int flags, Mounts mounts,
              UniqueFd& directory) {
    std::string relative;
    for (std::string_view component : components) {
        if (!relative.empty()) {
            relative += '/';
        }
        relative += component;
    }
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH |
                  (mounts == Mounts::Refuse ? RESOLVE_NO_XDEV : 0);
    const long opened = ::syscall(SYS_openat2, fromFd, relative.c_str(), &how, sizeof how);
    if (opened >= 0) {
        directory.Reset(static_cast<int>(opened));
        return 0;
    }
    if (errno != ENOSYS && errno != EPERM) {
        return errno;
    }
    UniqueFd current(::openat(fromFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid()) {
        return errno;
    }
    std::string name;
    for (std::size_t i = 0; i < components.size(); ++i) {
        name.assign(components[i]);
        const int step = i + 1 < components.size() ? O_PATH | O_DIRECTORY | O_CLOEXEC : flags;
        UniqueFd next(::openat(current.get(), name.c_str(), step | O_NOFOLLOW));
        if (!next.valid()) {
            // A link where a folder was answers as openat2 answers it.
            const int error = errno;
            struct stat st {};
            return error == ENOTDIR &&
                           ::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISLNK(st.st_mode)
                       ? ELOOP
                       : error;
        }
        if (mounts == Mounts::Refuse && IsMountPoint(next.get(), current.get())) {
            return EXDEV;
        }
        current = std::move(next);
    }
    directory = std::move(current);
    return 0;
}

} // namespace

// The one resolver behind every operation on a path below a drive root:
// opens the directory of `components` below an open drive root without
// following any symbolic link, so a directory that was replaced by a link
// leads nowhere (ELOOP, ENOTDIR) instead of to the link's target. A path
// longer than the host takes in one call is opened a piece at a time, each
// piece below the directory the one before it opened, so a drive is reached
// at any depth. `flags` say how the directory itself is opened (O_PATH, or
// O_RDONLY to list it).
int OpenBelow(int rootFd, std::span<const std::string_view> components, int flags,
              UniqueFd& directory, Mounts mounts) {
    flags |= O_DIRECTORY | O_CLOEXEC;
    if (components.empty()) {
        directory.Reset(::openat(rootFd, ".", flags));
        return directory.valid() ? 0 : errno;
    }
    UniqueFd reached;
    std::size_t first = 0;
    while (first < components.size()) {
        // As many components as fit in one host path, at least one.
        std::size_t length = components[first].size();
        std::size_t end = first + 1;
        while (end < components.size() && length + 1 + components[end].size() < PATH_MAX) {
            length += 1 + components[end].size();
            ++end;
        }
        const int pieceFlags = end == components.size() ? flags : O_PATH | O_DIRECTORY | O_CLOEXEC;
        UniqueFd next;
        if (int error =
                OpenPiece(reached.valid() ? reached.get() : rootFd,
                          components.subspan(first, end - first), pieceFlags, mounts, next)) {
            return error;
        }
        reached = std::move(next);
        first = end;
    }
    directory = std::move(reached);
    return 0;
}

int OpenDirectoryBeneath(int rootFd, std::string_view relative, int flags, UniqueFd& directory) {
    std::vector<std::string_view> components;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view name = relative.substr(0, slash);
        relative =
            slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (name == "..") {
            return EXDEV; // never above where it started
        }
        if (!name.empty() && name != ".") {
            components.push_back(name);
        }
    }
    return OpenBelow(rootFd, components, flags, directory, Mounts::Refuse);
}

} // namespace kelvanor::platform::detail
