// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Opening what the program was told about, and nothing else: a directory is
// reached below a drive root (or another given directory) without following
// a link, a regular file is looked at before it is opened, and a mount point
// is told apart from a plain directory. The one resolver of the platform
// layer's files (defined in Beneath.cpp); nothing outside src/platform
// includes this.

#include "platform/Mounts.h"
#include "platform/Posix.h"

#include <span>
#include <string_view>
#include <sys/stat.h>

namespace kelvanor::platform::detail {

// Opens the entry `name` of the directory `dirFd` with `flags` (O_RDONLY,
// O_NOATIME, ...) only when it is a regular file. The entry is first looked
// at through an O_PATH descriptor that follows no link, and that very file is
// then opened for reading, so a FIFO or a device node standing there is never
// opened and a link never followed. Sets `file` and `st` and returns 0; else
// ELOOP for a symbolic link, EINVAL for another kind of entry, or the errno
// of the failed call.
int OpenRegularFileAt(int dirFd, const char* name, int flags, UniqueFd& file, struct stat& st);

// Opens the directory of `components` below the open directory `rootFd`
// without following any symbolic link, so a directory that was replaced by a
// link leads nowhere (ELOOP, ENOTDIR) instead of to the link's target; with
// Mounts::Refuse a directory that another file system or a bind mount is
// mounted on is EXDEV. A path longer than the host takes in one call is
// opened a piece at a time. `flags` say how the directory itself is opened
// (O_PATH, or O_RDONLY to list it).
int OpenBelow(int rootFd, std::span<const std::string_view> components, int flags,
              UniqueFd& directory, Mounts mounts = Mounts::Cross);

// OpenBelow of the directory `relative` ("a/b"; "" for `rootFd` itself),
// with Mounts::Refuse: the disk tools and the uninstaller never leave the
// mount of `rootFd`. A ".." on the way is EXDEV.
int OpenDirectoryBeneath(int rootFd, std::string_view relative, int flags, UniqueFd& directory);

// True when `sx`, filled by statx, describes the root of a mount (another
// file system, or a bind mount of the same one); false also where the kernel
// does not tell (before Linux 5.8).
bool IsMountRoot(const struct statx& sx);

// True when the open directory `fd` is the root of a mount (another file
// system, or a bind mount of the same one); `parentFd` is the directory that
// holds it, asked where the kernel does not tell a mount root by itself.
bool IsMountPoint(int fd, int parentFd);

} // namespace kelvanor::platform::detail
