#pragma once

#include "Host.h"

#include <optional>
#include <string>
#include <string_view>

// Removing what an installation put on the host: its directory tree, and
// the files it wrote into the desktop's folders.

namespace kelvanor::platform {

// Removes a directory tree below a drive root, in process:
//  1. no symbolic link is followed, neither on the way to the directory nor
//     inside it: a link is removed as a link and its target is untouched;
//  2. nothing on another file system than the directory itself is entered,
//     and no mount point (a bind mount of the same file system too): such a
//     directory keeps its contents, and the directories above it stay;
//  3. nothing outside the directory is touched: every entry is reached from
//     the directory's own descriptor by name.
// A directory whose owner lacks permissions in it is opened up first. A whole
// drive is never removed (EBUSY). Returns 0 when the tree is gone, else the
// first errno met; what could not be removed stays.
int RemoveTreeInPlace(const Host& host, std::string_view directory);

// Deletes the host file at `hostPath` when it is a regular file (not a link)
// that holds `markLine` as one of its lines (blanks around it and a CR at its
// end ignored): a file the installer wrote and marked, not one the user put
// there under the same name. The directories on the way may be links (a
// data folder that the user moved). Returns 0 when it was deleted, ENOENT when
// it is not there, EPERM when it carries no mark, else an errno.
int DeleteMarkedHostFile(const std::string& hostPath, std::string_view markLine);

// The first line of a small record file the installer wrote on a drive (at
// most 64 KiB), without its line end. Read only when it is a regular file:
// no symbolic link is followed on the way or at the end, and a FIFO or a
// device never blocks the reader. Nothing when it cannot be read so.
std::optional<std::string> ReadRecordLine(const Host& host, std::string_view path);

} // namespace kelvanor::platform
