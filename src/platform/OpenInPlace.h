#pragma once

// Opening what the installer, the uninstaller and the disk tools were told
// about, and nothing else: a regular file is looked at before it is opened,
// a directory is reached below a given one without following a link, and a
// mount point is told apart from a plain directory. Shared by the platform
// layer's own files (defined in TreeRemoval.cpp); nothing outside
// src/platform includes this.

#include "platform/Posix.h"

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

// Opens the directory `relative` ("a/b"; "" for `rootFd` itself) below the
// open directory `rootFd`, with `flags` (O_PATH, or O_RDONLY to list it),
// without following a symbolic link on the way or at its end and without
// leaving the mount of `rootFd`: a directory that another file system or a
// bind mount is mounted on is EXDEV.
int OpenDirectoryBeneath(int rootFd, std::string_view relative, int flags, UniqueFd& directory);

// True when the open directory `fd` is the root of a mount (another file
// system, or a bind mount of the same one); `parentFd` is the directory that
// holds it, asked where the kernel does not tell a mount root by itself.
bool IsMountPoint(int fd, int parentFd);

} // namespace kelvanor::platform::detail
