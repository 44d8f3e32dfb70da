// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Drives.h"
#include "platform/Host.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Deleting found files, and saving them into the Safe Area before deleting
// them. Nothing here follows a symbolic link: every directory on the way to a
// listed path is resolved from the drive root without following links, and a
// listed link is removed as a link.

namespace kelvanor {

class ListedFiles;

// Clears a file's attributes (gives the owner write permission), then deletes
// it. Failures are passed over; the result tells whether this call deleted the
// file (false for a file that was already gone or could not be deleted).
bool ForceDelete(const platform::Host& host, std::string_view path);

// Clean all, Delete selected file and both Save then clean commands refuse
// unknown drives and CD-ROM drives.
bool DriveAllowsCleaning(platform::DriveKind driveKind);

// Called once for each file that leaves the list, with its length in bytes
// read just before (0 when it cannot be read): the window's CountOutFile step.
using CountOut = std::function<void(long long size)>;

// What a batch did: files whose copy reached the Safe Area, files deleted,
// and whether a copy found no room in the Safe Area (the disk-full notice).
struct CleanCounts {
    int saved = 0;
    int deleted = 0;
    bool safeAreaFull = false;
};

// What the commands below keep. Each command reads once, when it starts, the
// files that running programs hold (platform::FilesInUse), and leaves such a
// file untouched: on the program's original system a file in use cannot be
// deleted. Given the window's `listed` files, a command also leaves a file
// that is no longer the one the window listed (another file at the path, or
// other contents; a path listed with no file names another file whatever
// stands there). A kept file is handled as a file that could not be deleted:
// it is counted out with its length, and not counted as deleted or saved.
// Without `listed` (a caller that has no listing) only files in use are kept.

// One entry of Clean all, and Delete selected file: reads the file's length
// and deletes it as ForceDelete does, resolving the path once, then hands the
// length read before the delete to `countOut` (may be empty). True when the
// file was deleted.
bool CleanFile(const platform::Host& host, std::string_view path, const CountOut& countOut,
               const ListedFiles* listed = nullptr);

// Clean all: CleanFile for every path from the first to the last.
// `deleted` counts the files actually deleted; `saved` stays 0.
CleanCounts CleanAll(const platform::Host& host, const std::vector<std::string>& paths,
                     const CountOut& countOut, const ListedFiles* listed = nullptr);

// One entry of Save then clean: what Save then clean all does, for a batch of
// this one file: its copy is written and made durable in the Safe Area, then
// the file is deleted when its copy is on disk and it is still the file that
// was copied, then its length goes to `countOut` (may be empty). A file whose
// copy failed, or that is kept, stays where it is. The caller runs
// EnsureSafeArea first. Tells whether the file was saved and whether it was
// deleted.
struct SaveThenCleanResult {
    bool saved = false;
    bool deleted = false;
    bool safeAreaFull = false;
};
SaveThenCleanResult SaveThenCleanFile(const platform::Host& host, std::string_view path,
                                      const CountOut& countOut,
                                      const ListedFiles* listed = nullptr);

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
