// SPDX-License-Identifier: GPL-3.0-or-later
#include "safearea/SafeArea.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "platform/FileSystem.h"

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
    return platform::CopyFile(host, path, SavedCopyPath(savedName)) == 0;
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

bool RestoreFromSafeArea(const platform::Host& host, std::string_view savedName) {
    if (savedName.empty() || savedName.find('\\') != std::string_view::npos) {
        return false; // not a name in the Safe Area itself
    }
    const std::string saved = SavedCopyPath(savedName);
    const std::string target = DecodeSavedName(savedName);
    // A killed restore of the same name is completed first; one that cannot
    // be (the target was written to since) keeps its file aside, and this
    // restore waits rather than overwrite it.
    (void)FinishInterruptedRestore(host, savedName);
    if (!platform::QueryEntry(host, saved) || platform::QueryEntry(host, ReplacedPath(savedName))) {
        return false;
    }

    const auto existing = platform::QueryEntry(host, target);
    if (!existing) {
        // Written beside the target and renamed into place; missing folders
        // on the way make the copy fail and are not created.
        if (platform::CopyFile(host, saved, target) != 0) {
            return false;
        }
        DeletePlainly(host, saved);
        return true;
    }
    // A read-only file or a folder at the target is not replaced.
    if ((existing->attributes & (platform::kReadOnly | platform::kDirectory)) != 0) {
        return false;
    }
    // The same file as the saved copy: nothing to put back.
    if (platform::SameContents(host, saved, target)) {
        DeletePlainly(host, saved);
        return true;
    }
    // The two swap places, and at every step both are whole on the disk: the
    // file at the target is first copied aside into the Safe Area, then the
    // saved copy is put in its place, then the file copied aside takes the
    // saved copy's name.
    const std::string replaced = ReplacedPath(savedName);
    if (platform::CopyFile(host, target, replaced) != 0) {
        (void)platform::DeleteFile(host, replaced);
        return false;
    }
    const auto before = platform::QueryEntry(host, target);
    if (!before || before->identity != existing->identity ||
        platform::CopyFile(host, saved, target) != 0) {
        // Written to meanwhile, or not replaced: the target stays as it is.
        (void)platform::DeleteFile(host, replaced);
        return false;
    }
    (void)platform::MoveEntry(host, replaced, saved); // else finished by the next restore
    return true;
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
