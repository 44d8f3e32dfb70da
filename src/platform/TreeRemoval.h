// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Host.h"

#include <optional>
#include <string>
#include <string_view>

// Removing what an installation put on the host: its directory tree, and
// the files it wrote into the desktop's folders.
//
// The removals on a drive work in place: every directory is reached from the
// drive root without following a symbolic link, and nothing is removed in or
// below a directory that another file system, or a bind mount, is mounted on
// (EXDEV): such a directory keeps its files.

namespace kelvanor::platform {

// 0 when the directory a drive path names is reached in place: no link on
// the way or at its end, and neither it nor a directory on the way from the
// drive root is a mount point (EXDEV); else the errno met.
int CheckDirectoryInPlace(const Host& host, std::string_view directory);

// The single files and empty directories are deleted and removed in place
// with DeleteFile, DeleteFiles and RemoveDirectory (FileSystem.h) given
// Mounts::Refuse.

// Removes a directory tree below a drive root, in process and in place:
//  1. no symbolic link is followed, neither on the way to the directory nor
//     inside it: a link is removed as a link and its target is untouched;
//  2. nothing on another file system than the directory itself is entered,
//     and no mount point (a bind mount of the same file system too), nor is
//     the directory removed when it is one or lies below one: such a
//     directory keeps its contents, and the directories above it stay;
//  3. nothing outside the directory is touched: every entry is reached from
//     the directory's own descriptor by name;
//  4. the system root is never removed, nor anything in it, wherever a drive
//     link leads: it is left standing as a mount point is (EXDEV).
// A directory whose owner lacks permissions in it is opened up first. A whole
// drive is never removed (EBUSY), nor a file or a link named in place of the
// directory (ENOTDIR). Returns 0 when the tree is gone, else the first errno
// met; what could not be removed stays.
int RemoveTreeInPlace(const Host& host, std::string_view directory);

// Deletes the host file at `hostPath` when it is a regular file (not a link)
// that holds `markLine` as one of its lines (blanks around it and a CR at its
// end ignored): a file the installer wrote and marked, not one the user put
// there under the same name. What stands there is looked at before it is
// opened: a FIFO or a device node is never opened. The directories on the way
// may be links (a data folder that the user moved). Returns 0 when it was
// deleted, ENOENT when it is not there, EPERM when it is no regular file or
// carries no mark, else an errno.
int DeleteMarkedHostFile(const std::string& hostPath, std::string_view markLine);

// The first line of a small record file the installer wrote on a drive (at
// most 64 KiB), without its line end. Read only when it is a regular file:
// no symbolic link is followed on the way or at the end, and a FIFO or a
// device is looked at, never opened. Nothing when it cannot be read so.
std::optional<std::string> ReadRecordLine(const Host& host, std::string_view path);

} // namespace kelvanor::platform
