// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The layout of a freedesktop.org trash folder, spelled here once: each trash
// entry is files\<entry> (a trashed file, or a folder and everything in it)
// with info\<entry>.trashinfo (where it came from, when it was trashed); a
// directorysizes file beside them caches one line per trashed folder.

namespace kelvanor::desktop {

inline constexpr std::string_view kTrashFiles = "files\\";
inline constexpr std::string_view kTrashInfo = "info\\";
inline constexpr std::string_view kTrashInfoEnd = ".trashinfo";
inline constexpr std::string_view kTrashSizes = "directorysizes";

// The trash folders of the user running the program that drive `letter`
// holds, as drive paths ending in "\": the home trash ($XDG_DATA_HOME/Trash)
// and the drive's own top-level trashes, where they are places of their own
// (HomePlaces.h); the home trash first.
std::vector<std::string> TrashFolders(const platform::Host& host, char letter);

// Where a path lies in a trash folder.
struct TrashPart {
    enum class Kind { EntryFile, EntryInfo, Sizes };
    Kind kind = Kind::EntryFile;
    std::string folder; // the trash folder, ending in "\"
    std::string entry;  // the entry's name in files\ (an entry file or its .trashinfo)
};

// The part of the longest of `trashFolders` that `path` lies in; nothing for
// a path in none, or in none of its parts.
std::optional<TrashPart> TrashPartOf(std::string_view path,
                                     const std::vector<std::string>& trashFolders);

// The name a directorysizes line gives its entry: the line is
// "<size> <modification time> <name>", the name escaped as an URI's path is
// (%XX for a byte). Nothing for a line of another form.
std::optional<std::string> SizesLineEntry(std::string_view line);

} // namespace kelvanor::desktop
