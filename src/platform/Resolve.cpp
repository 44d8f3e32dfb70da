// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystemDetail.h"

#include "platform/OpenInPlace.h"

#include <cerrno>
#include <fcntl.h>
#include <span>
#include <unistd.h>
#include <utility>
#include <vector>

// Drive paths resolved to open directories: from the drive root (the drive
// link followed, as for every drive path) down, without following a link.

namespace kelvanor::platform {

namespace detail {

// Turns drive paths into open directory descriptors and a leaf name to use relative to them.
// ResolveEntry does this for one path: it splits it, and ResolveDirectory walks from the drive
// root to the parent. ParentDirectories keeps the last drive root and parent open between calls,
// so further names in the same directory cost no new walk. Both go through OpenDriveRoot and
// OpenBelow, and the kept parent is reused only for the same parent text and mount rule.
std::string DriveRootHostPath(const Host& host, char letter) {
    std::string path = host.DrivesDirectory();
    path += '/';
    path += letter;
    return path;
}

int OpenDriveRoot(const Host& host, char letter, UniqueFd& root) {
    root.Reset(::open(DriveRootHostPath(host, letter).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return root.valid() ? 0 : errno;
}

int ResolveDirectory(const Host& host, char letter, std::span<const std::string_view> components,
                     UniqueFd& directory, int flags, Mounts mounts) {
    UniqueFd root;
    if (int error = OpenDriveRoot(host, letter, root)) {
        return error;
    }
    // The root is already open with O_PATH, so it is the answer itself. Other flags need a new
    // open, which OpenBelow makes.
    if (components.empty() && flags == O_PATH) {
        directory = std::move(root);
        return 0;
    }
    return OpenBelow(root.get(), components, flags, directory, mounts);
}

int ResolveEntry(const Host& host, std::string_view drivePath, ResolvedEntry& entry,
                 Mounts mounts) {
    std::vector<std::string_view> components;
    if (!SplitDrivePath(drivePath, entry.letter, components)) {
        return EINVAL;
    }
    std::span<const std::string_view> all(components);
    // The drive root has no name within a parent: the leaf is empty and the parent is the root
    // itself.
    if (components.empty()) {
        entry.leaf.clear();
        return ResolveDirectory(host, entry.letter, all, entry.parent, O_PATH, mounts);
    }
    entry.leaf.assign(components.back());
    // For the components a, b, c this opens a/b and leaves c as the leaf, which is neither opened
    // nor checked for existence.
    return ResolveDirectory(host, entry.letter, all.first(all.size() - 1), entry.parent, O_PATH,
                            mounts);
}

} // namespace detail

using detail::UniqueFd;

ParentDirectories::ParentDirectories(const Host& host) : host_(host) {}

// Descriptors handed out by Resolve are closed here as well, so none may be used afterwards.
ParentDirectories::~ParentDirectories() {
    holdLeft_ = false;
    ReleaseLeft();
    if (parentFd_ >= 0) {
        ::close(parentFd_);
    }
    if (rootFd_ >= 0) {
        ::close(rootFd_);
    }
}

// The descriptor given in `directory` stays owned by this object and must not be closed by the
// caller. It is good until a call moves to another parent or, while holdLeft_ is set, until
// ReleaseLeft. The drive root itself gives EISDIR.
int ParentDirectories::Resolve(std::string_view path, int& directory, std::string& leaf,
                               Mounts mounts) {
    // The next name in the directory already open: no resolution at all.
    if (parentFd_ >= 0 && parentMounts_ == mounts && path.size() > parent_.size() &&
        path.starts_with(parent_)) {
        const std::string_view name = path.substr(parent_.size());
        // Whatever is not a plain name goes on to SplitDrivePath below. The length 5 keeps the
        // final NUL in the set.
        if (name != "." && name != ".." &&
            name.find_first_of(std::string_view("\\/\r\n\0", 5)) == std::string_view::npos) {
            directory = parentFd_;
            leaf.assign(name);
            return 0;
        }
    }
    char letter = 0;
    std::vector<std::string_view> components;
    if (!SplitDrivePath(path, letter, components)) {
        return EINVAL;
    }
    if (components.empty()) {
        return EISDIR;
    }
    const std::string_view parent = path.substr(0, path.size() - components.back().size());
    if (parentFd_ < 0 || parent != parent_ || parentMounts_ != mounts) {
        if (parentFd_ >= 0) {
            Leave(parentFd_);
            parentFd_ = -1;
        }
        // Forgotten before anything below can fail, so that after an error the next call resolves
        // anew.
        parent_.clear();
        // The root outlives a change of parent; only another drive letter replaces it.
        if (letter != rootLetter_ || rootFd_ < 0) {
            if (rootFd_ >= 0) {
                ::close(rootFd_);
                rootFd_ = -1;
            }
            UniqueFd root;
            if (int error = detail::OpenDriveRoot(host_, letter, root)) {
                return error;
            }
            rootFd_ = root.Release();
            rootLetter_ = letter;
        }
        std::span<const std::string_view> all(components);
        UniqueFd resolved;
        if (int error =
                detail::OpenBelow(rootFd_, all.first(all.size() - 1), O_PATH, resolved, mounts)) {
            return error;
        }
        // Recorded only after the walk succeeded, so the text, mount rule and descriptor always
        // belong together.
        parentFd_ = resolved.Release();
        parent_.assign(parent);
        parentMounts_ = mounts;
    }
    directory = parentFd_;
    leaf.assign(components.back());
    return 0;
}

// While holdLeft_ is set, a replaced parent may still be in use by whoever got it from Resolve, so
// it is kept open for ReleaseLeft.
void ParentDirectories::Leave(int fd) {
    if (holdLeft_) {
        left_.push_back(fd);
    } else {
        ::close(fd);
    }
}

// Call only when no earlier descriptor is needed any more. The current parent and root stay open,
// and later replaced parents are closed at once.
void ParentDirectories::ReleaseLeft() {
    for (int fd : left_) {
        ::close(fd);
    }
    left_.clear();
    holdLeft_ = false;
}

} // namespace kelvanor::platform
