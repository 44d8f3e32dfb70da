// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileSystem.h"
#include "Host.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The steps in place that keep a trash entry whole while files of it are
// deleted (the trash's layout is the desktop's: desktop/TrashLayout.h):
// removing a trashed folder once it holds only folders, and dropping lines
// of a small file such as the trash's size cache.

namespace kelvanor::platform {

// Removes the folder `directory` with every folder below it when none of them
// holds anything but folders. Nothing is removed when one holds a file, a
// link or any other entry (ENOTEMPTY), or when a folder is a mount point or
// lies on another file system (EXDEV). The folder is reached from its drive
// root without following a link and without entering a mount point; a link,
// file or other entry at its place is not removed (ENOTDIR). ENOENT when
// nothing stands there. Returns 0 when the folder is gone.
int RemoveEmptyFolders(const Host& host, std::string_view directory);

// Drops from the regular file at `path` the lines that `keep` refuses. Lines
// end at LF (the last one may have none). The file is rewritten through a
// temporary that is flushed and renamed over it, and only when a line goes;
// with `removeWhenEmpty` it is deleted instead when no line is left. Neither
// the folders on the way nor the file itself is reached through a link or
// beyond a mount point. A file that `check` keeps (a running program holds
// it) is left as it is: EBUSY. `left` receives the number of lines kept.
// Returns 0, or the errno met (ENOENT when there is no such file).
int DropLines(const Host& host, std::string_view path,
              const std::function<bool(std::string_view line)>& keep, const FileCheck& check,
              bool removeWhenEmpty, std::size_t& left);

} // namespace kelvanor::platform
