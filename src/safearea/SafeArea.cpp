// SPDX-License-Identifier: GPL-3.0-or-later
#include "safearea/SafeArea.h"

#include <cerrno>

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "platform/FileSystem.h"

namespace kelvanor {

namespace {

// « (U+00AB) as it is stored in a name: its UTF-8 bytes.
constexpr std::string_view kGuillemet = "\xC2\xAB";

// The drive letter and the colon are the first two characters.
constexpr std::size_t kShifted = 2;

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
        batch_.AddFailed(EINVAL);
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

bool RestoreFromSafeArea(const platform::Host& host, std::string_view savedName) {
    if (savedName.empty() || savedName.find('\\') != std::string_view::npos) {
        return false; // not a name in the Safe Area itself
    }
    const std::string saved = SavedCopyPath(savedName);
    const std::string target = DecodeSavedName(savedName);

    // A read-only file at the target is not replaced.
    if (const auto existing = platform::QueryEntry(host, target);
        existing && (existing->attributes & platform::kReadOnly) != 0 &&
        (existing->attributes & platform::kDirectory) == 0) {
        return false;
    }
    // Written beside the target and renamed over it; missing folders on the
    // way make the copy fail and are not created.
    const auto copy = platform::QueryEntry(host, saved);
    if (platform::CopyFile(host, saved, target) != 0) {
        return false;
    }
    // A plain delete, which leaves a read-only saved copy in the Safe Area.
    if (copy && (copy->attributes & platform::kReadOnly) == 0) {
        (void)platform::DeleteFile(host, saved);
    }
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
