// SPDX-License-Identifier: GPL-3.0-or-later
#include "safearea/SafeArea.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "desktop/TrashLayout.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

namespace kelvanor {

namespace {

// « (U+00AB) as it is stored in a name: its UTF-8 bytes.
constexpr std::string_view kGuillemet = "\xC2\xAB";

// The drive letter and the colon are the first two characters.
constexpr std::size_t kShifted = 2;

// The end of the hidden name under which a restore keeps the file it replaces.
constexpr std::string_view kReplacedMark = ".kvswap";

} // namespace

std::string EncodeSavedName(std::string_view path) {
    std::string name;
    name.reserve(path.size() + path.size() / 4);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (i < kShifted) {
            name += static_cast<char>(c + 1);
        } else if (c == '\\') {
            name += kGuillemet;
        } else {
            name += c;
        }
    }
    return name;
}

std::string DecodeSavedName(std::string_view savedName) {
    std::string path;
    path.reserve(savedName.size());
    std::size_t i = 0;
    for (; i < savedName.size() && i < kShifted; ++i) {
        path += static_cast<char>(savedName[i] - 1);
    }
    while (i < savedName.size()) {
        if (savedName.substr(i, kGuillemet.size()) == kGuillemet) {
            path += '\\';
            i += kGuillemet.size();
        } else {
            path += savedName[i];
            ++i;
        }
    }
    return path;
}

std::string SavedCopyPath(std::string_view savedName) {
    std::string path(layout::kSafeArea);
    path += '\\';
    path += savedName;
    return path;
}

void EnsureSafeArea(const platform::Host& host) {
    // Made whenever it is missing: a Safe Area removed since the last scan
    // would otherwise make every later save fail. Its existing already is
    // the usual case and no failure.
    (void)platform::MakeDirectory(host, layout::kSafeArea);
}

namespace {

// Where a drive path lies in a trash folder of its drive (the longest of
// desktop::TrashFolders that holds it): in the trash entry `entry`, as one of
// its files (files\<entry>, or below it for a trashed folder) or as its
// info\<entry>.trashinfo.
struct TrashPlace {
    bool info = false;
    std::string folder; // the trash folder, ending in "\"
    std::string entry;
};

std::optional<TrashPlace> TrashPlaceOf(const platform::Host& host, std::string_view path) {
    if (path.size() < 3 || !platform::IsDriveLetter(platform::DriveLetterOf(path[0]))) {
        return std::nullopt;
    }
    const auto part =
        desktop::TrashPartOf(path, desktop::TrashFolders(host, platform::DriveLetterOf(path[0])));
    if (!part || part->kind == desktop::TrashPart::Kind::Sizes) {
        return std::nullopt;
    }
    return TrashPlace{part->kind == desktop::TrashPart::Kind::EntryInfo, part->folder, part->entry};
}

// The entry itself in files\, and its .trashinfo.
std::string EntryFiles(const TrashPlace& place) {
    return place.folder + std::string(desktop::kTrashFiles) + place.entry;
}
std::string EntryInfo(const TrashPlace& place) {
    return place.folder + std::string(desktop::kTrashInfo) + place.entry +
           std::string(desktop::kTrashInfoEnd);
}

} // namespace

bool SaveToSafeArea(const platform::Host& host, std::string_view path) {
    // No delete of the older copy first: the copy is completed under a
    // temporary name and only its rename replaces the older one (read-only
    // or not), so a save that fails on a full disk keeps the older copy.
    // A path whose saved name does not lead back to it (a name holding the
    // mark that stands for a backslash) could never be restored: it is not
    // saved, so Save then clean keeps its source.
    const std::string savedName = EncodeSavedName(path);
    if (DecodeSavedName(savedName) != path) {
        return false;
    }
    if (platform::CopyFile(host, path, SavedCopyPath(savedName)) != 0) {
        return false;
    }
    if (const auto place = TrashPlaceOf(host, path); place && !place->info) {
        const std::string info = EntryInfo(*place);
        if (platform::QueryEntry(host, info)) {
            (void)platform::CopyFile(host, info, SavedCopyPath(EncodeSavedName(info)));
        }
    }
    return true;
}

bool SafeAreaBatch::Add(std::string_view path, const platform::FileCheck& check) {
    const std::string savedName = EncodeSavedName(path);
    if (DecodeSavedName(savedName) != path) {
        // As SaveToSafeArea: never saved, so never deleted.
        batch_.AddFailed(EILSEQ);
        return false;
    }
    return batch_.Add(path, SavedCopyPath(savedName), check) == 0;
}

std::vector<SavedCopy> SafeAreaBatch::Commit() {
    std::vector<platform::FileIdentity> sources;
    const std::vector<int> errors = batch_.Commit(&sources);
    std::vector<SavedCopy> saved(errors.size());
    for (std::size_t i = 0; i < errors.size(); ++i) {
        saved[i].saved = errors[i] == 0;
        saved[i].source = sources[i];
        saved[i].error = errors[i];
    }
    return saved;
}

namespace {

// The name under which a restore keeps the file it replaces until that file
// takes the saved copy's name: hidden, so that no list shows it and no
// command of the window touches it, and of no temporary's form, so that no
// clean-up removes it. A saved name too long to carry whole is cut, and told
// apart from others cut the same way by a hash of the whole name.
std::string ReplacedName(std::string_view savedName) {
    constexpr std::size_t kNameMax = 255;
    constexpr std::size_t kKept = 200;
    std::string name = ".";
    if (1 + savedName.size() + kReplacedMark.size() <= kNameMax) {
        name += savedName;
    } else {
        std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
        for (const char c : savedName) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
        name += savedName.substr(0, kKept);
        name += '~';
        name += digits;
    }
    name += kReplacedMark;
    return name;
}

std::string ReplacedPath(std::string_view savedName) {
    return SavedCopyPath(ReplacedName(savedName));
}

// A plain delete of a saved copy: a read-only one stays in the Safe Area.
void DeletePlainly(const platform::Host& host, std::string_view saved) {
    const auto copy = platform::QueryEntry(host, saved);
    if (copy && (copy->attributes & platform::kReadOnly) == 0) {
        (void)platform::DeleteFile(host, saved);
    }
}

} // namespace

bool FinishInterruptedRestore(const platform::Host& host, std::string_view savedName) {
    const std::string replaced = ReplacedPath(savedName);
    if (!platform::QueryEntry(host, replaced)) {
        return false;
    }
    const std::string saved = SavedCopyPath(savedName);
    const std::string target = DecodeSavedName(savedName);
    // The restore was killed after the replaced file was copied aside: when
    // the saved copy is in place, or gone, the replaced file takes its name;
    // when the target still holds what was copied aside, that copy goes.
    // Otherwise both stay, and the next restore looks again.
    if (!platform::QueryEntry(host, saved) || platform::SameContents(host, saved, target)) {
        return platform::MoveEntry(host, replaced, saved) == 0;
    }
    if (platform::SameContents(host, replaced, target)) {
        (void)platform::DeleteFile(host, replaced);
        return true;
    }
    return false;
}

void FinishInterruptedRestores(const platform::Host& host) {
    // One listing: the hidden files a restore left, and the saved names.
    std::unordered_set<std::string> replaced;
    std::vector<std::string> saved;
    const platform::DriveListing listing(host, layout::kSafeArea.front(), platform::Mounts::Cross);
    (void)listing.EnumerateDirectory(layout::kSafeArea, [&](const platform::DirectoryEntry& entry) {
        if ((entry.attributes & platform::kDirectory) != 0) {
            return true;
        }
        if ((entry.attributes & platform::kHidden) == 0) {
            saved.emplace_back(entry.name);
        } else if (entry.name.ends_with(kReplacedMark)) {
            replaced.emplace(entry.name);
        }
        return true;
    });
    if (replaced.empty()) {
        return;
    }
    for (const std::string& name : saved) {
        if (replaced.erase(ReplacedName(name)) > 0) {
            (void)FinishInterruptedRestore(host, name);
        }
    }
    // One whose saved copy is gone carries its saved name whole, unless it
    // was too long to.
    for (const std::string& name : replaced) {
        const std::string savedName = name.substr(1, name.size() - 1 - kReplacedMark.size());
        if (ReplacedName(savedName) == name) {
            (void)FinishInterruptedRestore(host, savedName);
        }
    }
}

namespace {

// Puts one saved copy back (RestoreFromSafeArea without its trash entry).
Restored PutBack(const platform::Host& host, std::string_view savedName,
                 const RestoreSteps& steps) {
    const std::string saved = SavedCopyPath(savedName);
    const std::string target = DecodeSavedName(savedName);
    // A killed restore of the same name is completed first; one that cannot
    // be (the target was written to since) keeps its file aside, and this
    // restore waits rather than overwrite it.
    (void)FinishInterruptedRestore(host, savedName);
    const std::string replaced = ReplacedPath(savedName);
    if (!platform::QueryEntry(host, saved) || platform::QueryEntry(host, replaced)) {
        return Restored::No;
    }

    const auto existing = platform::QueryEntry(host, target);
    if (!existing) {
        // Written beside the target and renamed into place, unless a file
        // came there meanwhile; missing folders on the way make the copy
        // fail and are not created.
        if (steps.aboutToPlace) {
            steps.aboutToPlace(target);
        }
        if (platform::CopyFile(host, saved, target, platform::TargetCheck::Nothing()) != 0) {
            return Restored::No;
        }
        DeletePlainly(host, saved);
        return Restored::Yes;
    }
    // A read-only file or a folder at the target is not replaced.
    if ((existing->attributes & (platform::kReadOnly | platform::kDirectory)) != 0) {
        return Restored::No;
    }
    // The same file as the saved copy: nothing to put back.
    if (platform::SameContents(host, saved, target)) {
        DeletePlainly(host, saved);
        return Restored::Yes;
    }
    // The two swap places, and at every step both are whole on the disk: the
    // file at the target is first set aside in the Safe Area, then the saved
    // copy takes its place, then the file set aside takes the saved copy's
    // name.
    if (platform::CopyFile(host, target, replaced) != 0) {
        (void)platform::DeleteFile(host, replaced);
        return Restored::No;
    }
    if (steps.aboutToPlace) {
        steps.aboutToPlace(target);
    }
    // The exchange is made only while the target is still the file that was
    // set aside, looked at again right before it: a file written to or
    // replaced meanwhile keeps its place, and what was set aside goes.
    if (platform::CopyFile(host, saved, target, platform::TargetCheck::Only(existing->identity)) !=
        0) {
        (void)platform::DeleteFile(host, replaced);
        return Restored::No;
    }
    (void)platform::MoveEntry(host, replaced, saved); // else finished by the next restore
    return Restored::Swapped;
}

// Makes the folders of a trash entry on the way to `target` (one of its
// files) that are missing: those below files\, never files\ itself nor the
// trash. The first folder made, or "" when none was.
std::string MakeEntryFolders(const platform::Host& host, const TrashPlace& place,
                             std::string_view target) {
    std::string first;
    const std::size_t entry = EntryFiles(place).size();
    for (std::size_t end = target.find('\\', entry); end != std::string_view::npos;
         end = target.find('\\', end + 1)) {
        const std::string folder(target.substr(0, end));
        if (platform::QueryEntry(host, folder)) {
            continue;
        }
        if (platform::MakeDirectory(host, folder) != 0) {
            break;
        }
        if (first.empty()) {
            first = folder;
        }
    }
    return first;
}

// PutBack of a file of a trash entry: a folder made for it goes again when
// the file could not be put back.
Restored PutBackEntryFile(const platform::Host& host, const TrashPlace& place,
                          std::string_view savedName, const RestoreSteps& steps) {
    const std::string made = MakeEntryFolders(host, place, DecodeSavedName(savedName));
    const Restored restored = PutBack(host, savedName, steps);
    if (restored == Restored::No && !made.empty()) {
        (void)platform::RemoveEmptyFolders(host, made);
    }
    return restored;
}

} // namespace

RestoreResult RestoreFromSafeArea(const platform::Host& host, std::string_view savedName,
                                  const RestoreSteps& steps) {
    RestoreResult result;
    if (savedName.empty() || savedName.find('\\') != std::string_view::npos) {
        return result; // not a name in the Safe Area itself
    }
    const auto place = TrashPlaceOf(host, DecodeSavedName(savedName));
    if (!place) {
        result.restored = PutBack(host, savedName, steps);
        return result;
    }
    const auto along = [&](const std::string& name, Restored restored) {
        if (restored != Restored::No) {
            result.with.emplace_back(name, restored);
        }
    };
    if (!place->info) {
        // The file first, then what tells the desktop where it came from.
        result.restored = PutBackEntryFile(host, *place, savedName, steps);
        const std::string info = EncodeSavedName(EntryInfo(*place));
        if (result.restored != Restored::No && platform::QueryEntry(host, SavedCopyPath(info))) {
            along(info, PutBack(host, info, {}));
        }
        return result;
    }
    // The .trashinfo: the saved files of its entry first, then the
    // .trashinfo itself, which goes back only beside its entry.
    const std::string files = EntryFiles(*place);
    std::vector<std::string> entryFiles;
    ForEachSavedName(host, [&](std::string_view name) {
        const std::string path = DecodeSavedName(name);
        if (path == files || (path.starts_with(files) && path[files.size()] == '\\')) {
            entryFiles.emplace_back(name);
        }
    });
    for (const std::string& name : entryFiles) {
        along(name, PutBackEntryFile(host, *place, name, {}));
    }
    if (platform::QueryEntry(host, files)) {
        result.restored = PutBack(host, savedName, steps);
    }
    return result;
}

bool DeleteSavedCopy(const platform::Host& host, std::string_view savedName) {
    if (savedName.empty() || savedName.find('\\') != std::string_view::npos) {
        return false;
    }
    // As a found file is deleted: its attributes cleared first, so that a
    // read-only copy goes too.
    const std::string path = SavedCopyPath(savedName);
    (void)platform::SetAttributesNormal(host, path);
    return platform::DeleteFile(host, path) == 0;
}

std::vector<std::string> ListSafeArea(const platform::Host& host) {
    std::vector<std::string> names;
    ForEachSavedName(host, [&](std::string_view name) { names.emplace_back(name); });
    return names;
}

void ForEachSavedName(const platform::Host& host,
                      const std::function<void(std::string_view)>& visit) {
    // The Safe Area may be a file system of its own, mounted on its folder.
    const platform::DriveListing listing(host, layout::kSafeArea.front(), platform::Mounts::Cross);
    (void)listing.EnumeratePlainFiles(layout::kSafeArea, [&](std::string_view name) {
        visit(name);
        return true;
    });
}

bool SafeAreaHasFiles(const platform::Host& host) {
    return ProbeFile(host, layout::kSafeAreaPattern) == 0;
}

} // namespace kelvanor
