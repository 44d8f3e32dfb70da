// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/HomeRules.h"
#include "platform/Host.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the scanned drive holds the places of the table (HomeRules.h), the
// programs' own folders, the user's own directories and the system's trees,
// worked out once per scan as drive paths ending in "\".
//
// A place is a folder of its own: its real folder (links resolved) lies in a
// program folder of the home (a folder whose name begins with "." directly
// in it, or ~/snap) or outside the home, and it is not, does not hold and
// does not lie in one of the home's own folders (the home itself, its other
// folders, the XDG user directories). A trash at the drive's root follows
// the freedesktop.org rules: X:\.Trash\<uid>\ only in a .Trash that is a
// real folder with the sticky bit, X:\.Trash-<uid>\ only when the user owns
// it.

namespace kelvanor::desktop {

// The programs' own folders of the host's homes (the user's home, each
// folder of <hostRoot>/home, and <hostRoot>/root): every folder, or link to
// one, whose name begins with "." directly in a home, and a home's "snap"
// folder; host paths.
std::vector<std::string> ProgramFolders(const platform::UserPlaces& places);

// The user's XDG user directories (Desktop, Documents, Downloads, Music,
// Pictures, Public, Templates, Videos) as the user-dirs.dirs file of the
// configuration folder names them, or their defaults below the home when
// there is no such file or it cannot be read as one (a FIFO, a device, a
// file past 64 KiB); a directory set to the home itself is none. Host paths.
std::vector<std::string> UserDirectories(const platform::UserPlaces& places);

// The user's documents folder, as the XDG_DOCUMENTS_DIR line of
// user-dirs.dirs names it (the home itself too), else ~/Documents; "" without
// a home. A host path; the folder need not be there.
std::string DocumentsDirectory(const platform::UserPlaces& places);

// The home's own folders, real paths: the home, its folders but the hidden
// ones and "snap", and the user directories.
std::vector<std::string> HomesOwnFolders(const platform::UserPlaces& places);

// Whether the host folder `folder` may be a place: see above.
bool IsFolderOfItsOwn(const platform::UserPlaces& places, std::string_view folder);

class HomePlaces {
public:
    // The places of drive `letter` (0: only those that are no folder of a
    // drive, <windowsDir>\Temporary Internet Files). `fatVolume`: whether the
    // drive is a FAT volume, asked of the drive when not given.
    HomePlaces(const platform::Host& host, std::string_view windowsDir, char letter,
               std::optional<bool> fatVolume = std::nullopt);
    ~HomePlaces();
    HomePlaces(const HomePlaces&) = delete;
    HomePlaces& operator=(const HomePlaces&) = delete;

    // The first place of the keyword's kind that the file at drive path
    // `path` (`folded`: the same in small letters) lies in, in the table's
    // order; Place::None for none. May be asked from any thread.
    Place PlaceOf(Keyword keyword, std::string_view path, std::string_view folded) const;

    // Whether the file lies in a program's own folder, where only the places
    // are open to the filters.
    bool InProgramFolder(std::string_view path) const;
    // Whether the file lies in one of the user's own directories.
    bool InUserDirectory(std::string_view path) const;
    // Whether the file (`folded`) lies in one of the system's trees.
    bool InSystemTree(std::string_view folded) const;

    // The place as the sentences name it, as this scan found it ("~/.cache",
    // "D:\.Trash-1000").
    const std::string& Named(Place place) const { return named_[static_cast<std::size_t>(place)]; }
    const std::array<std::string, kPlaceCount>& named() const { return named_; }

    // The drive paths of a place, for the tests and the cleaning commands.
    const std::vector<std::string>& FoldersOf(Place place) const {
        return folders_[static_cast<std::size_t>(place)];
    }

private:
    bool Holds(const PlaceEntry& entry, std::string_view path, std::string_view folded) const;
    bool IsProfile(std::string_view folder) const;

    const platform::Host& host_;
    std::string cacheText_; // <windowsDir>\Temporary Internet Files\, folded
    bool recycleBin_ = false;
    std::array<std::vector<std::string>, kPlaceCount> folders_;
    std::array<std::string, kPlaceCount> named_;
    std::vector<std::string> programFolders_;
    std::vector<std::string> userDirectories_;
    std::vector<std::string> systemTrees_; // folded
    struct Profiles;
    std::unique_ptr<Profiles> profiles_;
};

} // namespace kelvanor::desktop
