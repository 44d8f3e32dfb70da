// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileSystem.h"
#include "Host.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The desktop's trash folders on a drive, and the steps in place that keep a
// trash entry whole while files of it are deleted. A trash folder holds
// files\<entry> (a trashed file or folder), info\<entry>.trashinfo (where it
// came from, when it was trashed) and a directorysizes cache with one line
// per trashed folder.

namespace kelvanor::platform {

// The trash folders of the user running the program that drive `letter`
// holds, as drive paths ending in "\\": the home trash ($XDG_DATA_HOME/Trash)
// where the drive holds it (as the walk meets it, and where a link to it
// leads; "X:\\" alone when the whole drive lies in it), unless its real
// folder is, holds or lies above the home (IsUsablePlace); and the drive's
// own top-level trashes X:\\.Trash-<uid>\\ and X:\\.Trash\\<uid>\\.
struct TrashPlaces {
    std::vector<std::string> home;
    std::vector<std::string> drive;
};
TrashPlaces TrashPlacesOf(const Host& host, char letter);

// Both kinds of TrashPlacesOf, the home trash first.
std::vector<std::string> TrashFolders(const Host& host, char letter);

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
