// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Drives.h"
#include "platform/Host.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Deleting found files, and saving them into the Safe Area before deleting
// them. Nothing here follows a symbolic link: every directory on the way to a
// listed path is resolved from the drive root without following links, a
// listed link is removed as a link, and saved as a link.
//
// A found file in a trash folder of its drive (desktop::TrashFolders) is part
// of a trash entry: Trash\files\<entry> (a file, or a folder and everything in
// it) with Trash\info\<entry>.trashinfo. The commands keep an entry whole, as
// the desktop does when it empties the trash: once none of the files of a
// trashed folder is left, the folder goes with the empty folders in it (never
// a folder holding anything the command did not delete); the .trashinfo goes
// once its entry is gone, and not before, whether the list shows it or not
// (saved first by the save commands); the lines of the trash's directorysizes
// for entries gone go too, and the file itself when a command was asked to
// delete it and no line is left.

namespace kelvanor {

class ListedFiles;

// Clears a file's attributes (gives the owner write permission), then deletes
// it. Failures are passed over; the result tells whether this call deleted the
// file (false for a file that was already gone or could not be deleted).
bool ForceDelete(const platform::Host& host, std::string_view path);

// Clean all, Delete selected file and both Save then clean commands refuse
// unknown drives and CD-ROM drives.
bool DriveAllowsCleaning(platform::DriveKind driveKind);

// Called once for each entry that leaves the list, with its length in bytes
// (see below): the window's CountOutFile step. An entry leaves the list when
// its file was deleted, or was gone already; a file the command keeps stays
// on the list.
using CountOut = std::function<void(long long size)>;

// Why a command left a listed file in its place.
enum class Kept {
    InUse,          // a running program holds it
    Changed,        // not the file the list showed, or the way to it changed
    Elsewhere,      // on another drive, or beyond a mount point below the drive root
    NotAFile,       // a folder, or an entry of a kind the commands do not handle
    WithTrashEntry, // a .trashinfo or directorysizes whose trash entry stays
    NotSaved,       // its copy into the Safe Area could not be made
    SafeAreaFull,   // the Safe Area has no room for its copy
    NotDeleted,     // the delete itself failed
};
inline constexpr std::size_t kKeptReasons = 8;

// How many files a closing message names of those a command kept.
inline constexpr std::size_t kKeptNamed = 5;

// How many files a command kept, by reason, and the first of them by path.
struct KeptFiles {
    std::array<int, kKeptReasons> by{};
    std::vector<std::string> first; // the first kKeptNamed paths, in the order kept
    void Add(Kept why, std::string_view path = {}) {
        ++by[static_cast<std::size_t>(why)];
        if (!path.empty() && first.size() < kKeptNamed) {
            first.emplace_back(path);
        }
    }
    int of(Kept why) const { return by[static_cast<std::size_t>(why)]; }
    int total() const;
};

// The line a closing message gets when files were kept, saying how many and
// why: "3 files were kept: in use or changed since the scan"; empty when none
// was.
std::string KeptLine(const KeptFiles& kept);
// KeptLine followed by the kept files it names, one a line (CR LF before
// each), and "and N more" for the others: the results window closes after
// the message, so the user learns there which files stayed. Empty when none
// was kept.
std::string KeptLines(const KeptFiles& kept);
// The hint line's text for one kept file: "Kept: a running program has it open".
std::string_view KeptHint(Kept why);

// What a batch did: files whose copy reached the Safe Area, files deleted,
// files kept, and whether a copy found no room in the Safe Area (the
// disk-full notice). A path listed twice is one file: it is acted on once,
// counted once, and its second entry leaves the list as its first does.
struct CleanCounts {
    int saved = 0;
    int deleted = 0;
    bool safeAreaFull = false;
    KeptFiles kept;
};

// A file that went with the one a command was asked to delete: the .trashinfo
// of a trash entry whose last file it was. `length` is what it is counted out
// with, as an entry of the list.
struct GoneWith {
    std::string path;
    long long length = 0;
};

// What a command did to one entry. A kept file is not saved and not deleted:
// its copy is not made, or it stays in place beside its copy.
struct FileResult {
    bool saved = false;
    bool deleted = false;
    bool safeAreaFull = false;
    std::optional<Kept> kept;
    std::vector<GoneWith> goneWith;
};

// What the commands below keep. Each command reads once, when it starts, the
// files that running programs hold (platform::FilesInUse), and leaves such a
// file untouched: on the program's original system a file in use cannot be
// deleted. Given the window's `listed` files, a command also leaves a file
// that is no longer the one the window listed (another file at the path, or
// other contents; a path listed with no file names another file whatever
// stands there). A kept file is not counted out, and not counted as deleted
// or saved. An entry leaves the list with the length the list counted it
// with (0 for a file missing then), so a file that grew since takes out no
// more than it brought in; without `listed` (a caller that has no listing)
// with the length read just before, and only files in use are kept.

// Delete selected file: deletes the file as ForceDelete does, resolving the
// path once, and hands its length to `countOut` (may be empty) when it
// leaves the list.
FileResult CleanFile(const platform::Host& host, std::string_view path, const CountOut& countOut,
                     const ListedFiles* listed = nullptr);

// Clean all: the same for every path from the first to the last.
// `deleted` counts the files actually deleted; `saved` stays 0.
CleanCounts CleanAll(const platform::Host& host, const std::vector<std::string>& paths,
                     const CountOut& countOut, const ListedFiles* listed = nullptr);

// Save then clean selected: what Save then clean all does, for a batch of
// this one file: its copy is written and made durable in the Safe Area, then
// the file is deleted when its copy is on disk and it is still the file that
// was copied, then it is counted out. A file whose copy failed, or that is
// kept, stays where it is. The caller runs EnsureSafeArea first.
FileResult SaveThenCleanFile(const platform::Host& host, std::string_view path,
                             const CountOut& countOut, const ListedFiles* listed = nullptr);

// Save then clean all: EnsureSafeArea, then for every path from the first to
// the last, in batches: the copies of a batch are written (a kept file is
// neither copied nor deleted), then made durable together, then each file is
// deleted and counted out in list order, only when its copy is on disk and
// the file is still the one copied, unchanged (a file written to since keeps
// its new contents and its saved copy the old ones). The counts tell the
// files actually saved and actually deleted.
CleanCounts SaveThenCleanAll(const platform::Host& host, const std::vector<std::string>& paths,
                             const CountOut& countOut, const ListedFiles* listed = nullptr);

} // namespace kelvanor
