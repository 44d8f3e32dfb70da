// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/TrashLayout.h"

#include "desktop/HomePlaces.h"

namespace kelvanor::desktop {

// Works out which part of a freedesktop.org trash a drive path belongs to. TrashFolders gathers
// the folders, TrashPartOf matches a path against such a list and cuts out the entry's name, and
// SizesLineEntry decodes the name from one cached size line, so both yield names of the same form.
// Nothing is kept between calls. Folders must end in "\", because membership is a plain prefix
// test.
std::vector<std::string> TrashFolders(const platform::Host& host, char letter) {
    const HomePlaces places(host, {}, letter, false);
    std::vector<std::string> folders = places.FoldersOf(Place::HomeTrash);
    const std::vector<std::string>& drive = places.FoldersOf(Place::DriveTrash);
    folders.insert(folders.end(), drive.begin(), drive.end());
    return folders;
}

std::optional<TrashPart> TrashPartOf(std::string_view path,
                                     const std::vector<std::string>& trashFolders) {
    // The longest folder the path lies in.
    const std::string* folder = nullptr;
    for (const std::string& candidate : trashFolders) {
        if (path.starts_with(candidate) &&
            (folder == nullptr || candidate.size() > folder->size())) {
            // Points into the caller's vector; of two equal folders the first stays.
            folder = &candidate;
        }
    }
    if (folder == nullptr) {
        return std::nullopt;
    }
    const std::string_view rest = path.substr(folder->size());
    TrashPart part;
    part.folder = *folder;
    if (rest.starts_with(kTrashFiles)) {
        const std::string_view entry = rest.substr(kTrashFiles.size());
        part.kind = TrashPart::Kind::EntryFile;
        // "files\a\b.txt" gives "a"; without a "\" find returns npos and the whole rest is the
        // name.
        part.entry = entry.substr(0, entry.find('\\'));
    } else if (rest.starts_with(kTrashInfo) && rest.ends_with(kTrashInfoEnd) &&
               rest.find('\\', kTrashInfo.size()) == std::string_view::npos) {
        part.kind = TrashPart::Kind::EntryInfo;
        part.entry =
            rest.substr(kTrashInfo.size(), rest.size() - kTrashInfo.size() - kTrashInfoEnd.size());
    } else if (rest == kTrashSizes) {
        part.kind = TrashPart::Kind::Sizes;
    } else {
        return std::nullopt;
    }
    // "files\" alone and "info\.trashinfo" name no entry.
    if (part.kind != TrashPart::Kind::Sizes && part.entry.empty()) {
        return std::nullopt;
    }
    return part;
}

std::optional<std::string> SizesLineEntry(std::string_view line) {
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || second + 1 >= line.size()) {
        return std::nullopt;
    }
    const std::string_view escaped = line.substr(second + 1);
    std::string name;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            name += escaped[i];
            continue;
        }
        if (i + 2 >= escaped.size()) {
            return std::nullopt;
        }
        const std::string hex(escaped.substr(i + 1, 2));
        // Checked first because std::stoi throws on non-digits and would accept a sign or a blank.
        if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return std::nullopt;
        }
        name += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
    }
    // Tested after decoding, so that "a%2Fb", which becomes "a/b", is refused too.
    if (name.find_first_of("\\/") != std::string::npos || name == "." || name == "..") {
        return std::nullopt;
    }
    return name;
}

} // namespace kelvanor::desktop
