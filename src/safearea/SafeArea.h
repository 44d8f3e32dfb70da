// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileSystem.h"
#include "platform/Host.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The Safe Area: the flat directory C:\KELVANOR\SaveArea in which the save
// commands keep a copy of a found file before it is deleted. A saved copy's
// name carries its source's full path, so the directory listing is the Safe
// Area's whole state.

namespace kelvanor {

// The saved name of a source path: its first two characters one code higher
// (C: becomes D;), every later backslash turned into « (U+00AB, stored as the
// UTF-8 bytes C2 AB). C:\WINDOWS\TEMP\A.TMP -> D;«WINDOWS«TEMP«A.TMP.
std::string EncodeSavedName(std::string_view path);

// The source path of a saved name: the first two characters one code lower,
// every later « a backslash (also a « that the source path held itself).
std::string DecodeSavedName(std::string_view savedName);

// C:\KELVANOR\SaveArea\ followed by the saved name.
std::string SavedCopyPath(std::string_view savedName);

// Makes sure the Safe Area directory exists before a save: creates it when it
// is not there (a failure is passed over; the saves then fail).
void EnsureSafeArea(const platform::Host& host);

// Copies a found file into the Safe Area under its saved name. The copy holds
// the source's bytes, permissions and modification time; it is written under
// a temporary name and renamed over an older copy of the same source only once
// it is complete, so a failed save keeps the older copy. A symbolic link is
// saved as a link (its target text), never followed. A file whose saved name
// would not lead back to its path is not saved. A file of a trash entry (its
// drive's Trash\files\<entry>) is saved with the entry's .trashinfo, so that
// a restore can bring the entry back whole. True when the copy succeeded.
bool SaveToSafeArea(const platform::Host& host, std::string_view path);

// What a batch of saves made of one file: whether its copy is complete and
// on disk under its saved name, and the source as it was copied.
struct SavedCopy {
    bool saved = false;
    platform::FileIdentity source;
    int error = 0; // why it was not saved (ENOSPC: no room in the Safe Area)
};

// SaveToSafeArea for many files, flushed to disk together: Add writes each
// copy without flushing it, Commit makes them all durable under their saved
// names. Until its Commit an older copy of the same source is kept.
class SafeAreaBatch {
public:
    explicit SafeAreaBatch(const platform::Host& host) : batch_(host) {}

    // Writes one copy; true when it was written (not yet durable). A path
    // whose saved name would not lead back to it is refused, as
    // SaveToSafeArea refuses it, and so is a file that `check` keeps (it is
    // not read).
    bool Add(std::string_view path, const platform::FileCheck& check = {});
    std::size_t Pending() const { return batch_.Pending(); }
    std::uint64_t PendingBytes() const { return batch_.PendingBytes(); }
    // One value per Add, in order.
    std::vector<SavedCopy> Commit();

private:
    platform::CopyBatch batch_;
};

// How a saved copy came back.
enum class Restored {
    No,      // refused: the saved copy is kept and the target is as it was
    Yes,     // it is at its place (or the same file stood there) and gone from the Safe Area
    Swapped, // it is at its place, and the file it replaced is the saved copy of that name
};

// What a restore did: with the saved copy asked for, and with the other saved
// copies it brought back along (the rest of a trash entry), by saved name.
struct RestoreResult {
    Restored restored = Restored::No;
    std::vector<std::pair<std::string, Restored>> with;
    // True when the saved copy asked for is back at its place.
    explicit operator bool() const { return restored != Restored::No; }
};

// Told between the steps of a restore, to a caller that follows them:
// `aboutToPlace` once the file standing at the target, if there is one, is
// set aside in the Safe Area, before the saved copy takes its place.
struct RestoreSteps {
    std::function<void(std::string_view target)> aboutToPlace;
};

// Puts a saved copy back at the path its name carries (a saved link as a
// link). Where nothing stands at that path, the saved copy is copied there
// and then deleted; a file that comes there meanwhile is not replaced. Where
// a file stands there with other contents, the two swap places: the file
// there is set aside in the Safe Area, then the saved copy takes its place,
// but only while it is still the file set aside (looked at again right
// before the exchange: a write to it meanwhile keeps it, and the restore is
// refused), then the file set aside becomes the saved copy of that name
// (listed the next time the Safe Area is), so a restore never destroys a
// newer version; a kill at any point leaves both on the disk
// (FinishInterruptedRestore completes it). Where the file there is the same
// as the saved copy, only the saved copy is deleted. The deletes of the saved
// copy are plain: a read-only one stays. Refused (saved copy kept, target as
// it was) when a read-only file or a folder stands at the target, when a
// folder on the way is missing (none is created) or when a copy fails.
//
// A trash entry comes back whole: restoring a file of Trash\files\<entry>
// also restores the entry's saved .trashinfo once the file is back (the
// entry's own folders below Trash\files, which cleaning removes with its
// last file, are made again); restoring the .trashinfo first restores the
// entry's saved files, and restores the .trashinfo itself only when its entry
// then stands in Trash\files.
RestoreResult RestoreFromSafeArea(const platform::Host& host, std::string_view savedName,
                                  const RestoreSteps& steps = {});

// Completes a restore of `savedName` that was killed in the middle of its
// swap: the replaced file, kept hidden in the Safe Area, takes the saved
// copy's name once the saved copy is in place at its target, or goes when the
// target still holds it. True when there was one to complete.
bool FinishInterruptedRestore(const platform::Host& host, std::string_view savedName);
// The same for every saved name of the Safe Area: run before it is listed.
void FinishInterruptedRestores(const platform::Host& host);

// Deletes one saved copy, its attributes cleared first so that a read-only
// copy goes too. True when it was deleted.
bool DeleteSavedCopy(const platform::Host& host, std::string_view savedName);

// The saved names of the ordinary files in the Safe Area (no directories, no
// hidden files), as they are stored, in the order the directory lists them.
// Empty when the Safe Area is missing.
std::vector<std::string> ListSafeArea(const platform::Host& host);
// The same names handed to `visit` one by one, without gathering them.
void ForEachSavedName(const platform::Host& host,
                      const std::function<void(std::string_view)>& visit);

// Is there an ordinary file in the Safe Area (pattern C:\KELVANOR\SaveArea\*.*)?
bool SafeAreaHasFiles(const platform::Host& host);

} // namespace kelvanor
