// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/HomePlaces.h"

#include "platform/BoundedFile.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace kelvanor::desktop {

using platform::IsAtOrBelowHostFolder;
using platform::PlainHostPath;
using platform::ResolvedAsFarAsThere;

namespace {

// The homes of the host, each once: the user's, those in <hostRoot>/home and
// <hostRoot>/root.
std::vector<std::string> HomesOf(const platform::UserPlaces& places) {
    // `seen` holds the resolved path of each home and `homes` the spelling it was first found
    // under. If /home/ann is a link to the user's home /data/ann, both resolve to /data/ann and
    // only the first spelling stays. The user's home is added first, so its spelling wins.
    std::vector<std::string> homes;
    std::vector<std::string> seen;
    auto add = [&](const std::string& home) {
        const std::string plain = PlainHostPath(home);
        if (plain.empty() || plain == "/") {
            return;
        }
        const std::string real = ResolvedAsFarAsThere(plain);
        if (std::find(seen.begin(), seen.end(), real) == seen.end()) {
            seen.push_back(real);
            homes.push_back(plain);
        }
    };
    add(places.home);
    const std::string root = PlainHostPath(places.hostRoot);
    if (!root.empty()) {
        // A host root of "/" becomes an empty prefix, so the paths come out as /home and /root,
        // not //home and //root.
        const std::string prefix = root == "/" ? std::string() : root;
        std::vector<std::string> below;
        platform::ForEachHostSubfolder(prefix + "/home", [&](std::string_view name) {
            below.push_back(prefix + "/home/" + std::string(name));
            return true;
        });
        // Sorted so that the result does not hang on the order in which the file system lists the
        // folders.
        std::sort(below.begin(), below.end());
        for (const std::string& home : below) {
            add(home);
        }
        add(prefix + "/root");
    }
    return homes;
}

// The user-dirs.dirs file is a few hundred bytes.
constexpr std::size_t kLargestUserDirs = 64 * 1024;

constexpr std::array<const char*, 8> kUserDirectoryDefaults = {
    "Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos"};

// A plain prefix test: the entries must end in "\", or D:\home\ann\.ssh would also take in
// D:\home\ann\.ssh2.
bool BeginsWithAny(std::string_view path, const std::vector<std::string>& places) {
    return std::any_of(places.begin(), places.end(),
                       [&](const std::string& place) { return path.starts_with(place); });
}

// The component that begins `rest` and ends at the next "\", and the rest
// after that "\".
bool NextComponent(std::string_view& rest, std::string_view& component) {
    // The last piece of a path has no "\" after it and is refused, so a file's own name never
    // counts as a folder: "app\cache\x" gives "app", then "cache", then false. An empty component
    // fails too. On failure `rest` stays as it was. The component is a view into the caller's
    // text, which Holds needs to work out its offset.
    const std::size_t separator = rest.find('\\');
    if (separator == std::string_view::npos || separator == 0) {
        return false;
    }
    component = rest.substr(0, separator);
    rest.remove_prefix(separator + 1);
    return true;
}

// Whether `name` is one of the "|"-separated names of `names`.
bool IsOneOf(std::string_view name, std::string_view names) {
    while (!names.empty()) {
        const std::size_t bar = names.find('|');
        if (names.substr(0, bar) == name) {
            return true;
        }
        // Without another bar the whole remainder is dropped, which ends the loop. Names are
        // compared whole, so "Cache" does not match "Code Cache".
        names.remove_prefix(bar == std::string_view::npos ? names.size() : bar + 1);
    }
    return false;
}

// A host folder as the user knows it: "~/.cache" below the home.
std::string AsUserSees(const platform::UserPlaces& places, std::string_view folder) {
    const std::string_view home = places.home;
    // The character after the home must be a "/" or the end: with the home /home/ann,
    // /home/ann/.cache becomes ~/.cache, but /home/anna/.cache stays as it is.
    if (!home.empty() && home != "/" && folder.starts_with(home) &&
        (folder.size() == home.size() || folder[home.size()] == '/')) {
        return "~" + std::string(folder.substr(home.size()));
    }
    return std::string(folder);
}

// Folds the letters A to Z only and leaves other bytes alone, so the length does not change. Texts
// folded here match only paths that the caller has folded in the same way.
std::string FoldedAscii(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

// Keeps the order and the first of equal entries, as different host folders may lead to the same
// drive path.
void Append(std::vector<std::string>& to, std::vector<std::string> places) {
    for (std::string& place : places) {
        if (std::find(to.begin(), to.end(), place) == to.end()) {
            to.push_back(std::move(place));
        }
    }
}

} // namespace

std::vector<std::string> ProgramFolders(const platform::UserPlaces& places) {
    std::vector<std::string> folders;
    for (const std::string& home : HomesOf(places)) {
        std::vector<std::string> found;
        platform::ForEachHostSubfolder(home, [&](std::string_view name) {
            // The counterpart of the test in HomesOwnFolders, which takes the folders that this
            // one leaves out. The two must change together, or a folder would count as both a
            // program's and the user's, or as neither.
            if (name.front() == '.' || name == "snap") {
                found.push_back(home + "/" + std::string(name));
            }
            return true;
        });
        // Sorted within one home, so the folders of the user's home stay ahead of those of the
        // other homes.
        std::sort(found.begin(), found.end());
        folders.insert(folders.end(), found.begin(), found.end());
    }
    return folders;
}

namespace {

// A user directory as user-dirs.dirs names it: its key (DOCUMENTS for
// XDG_DOCUMENTS_DIR) and its plain host path ("" for a value that is neither
// below $HOME nor absolute).
struct NamedUserDirectory {
    std::string key;
    std::string path;
};

// The user directories of the user-dirs.dirs file of the configuration
// folder, in its order; nullopt when there is no such file to read or it is
// empty. A FIFO, a device or a huge file in its place is no settings file.
std::optional<std::vector<NamedUserDirectory>> ReadUserDirs(const std::string& home,
                                                            const platform::UserPlaces& places) {
    const std::string configHome = PlainHostPath(places.configHome);
    const platform::BoundedRead read =
        configHome.empty()
            ? platform::BoundedRead{{}, platform::FileReadError::Missing, 0}
            : platform::ReadBoundedFile(configHome + "/user-dirs.dirs", kLargestUserDirs);
    // Only here does the caller learn to use the defaults. A file that has text but no valid line
    // gives an empty list instead, and then no defaults are put in.
    if (!read.ok() || read.bytes.empty()) {
        return std::nullopt;
    }
    std::vector<NamedUserDirectory> directories;
    // Lines of the form XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute
    // path in the quotes.
    std::string_view rest = read.bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack its newline; then all that is left is removed and the loop ends.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const std::size_t equals = line.find('=');
        if (!line.starts_with("XDG_") || equals == std::string_view::npos ||
            !line.substr(0, equals).ends_with("_DIR")) {
            continue;
        }
        std::string_view value = line.substr(equals + 1);
        // The value must open with a quote and hold something: XDG_MUSIC_DIR="" is skipped, as its
        // second quote is at position 1.
        if (value.size() < 2 || value.front() != '"' || value.find('"', 1) == 1) {
            continue;
        }
        // Takes the text up to the closing quote, so anything after it on the line is dropped.
        value = value.substr(1, value.find('"', 1) - 1);
        std::string path;
        if (value.starts_with("$HOME")) {
            // Five characters are the length of "$HOME": with the home /home/ann, $HOME/Documents
            // becomes /home/ann/Documents.
            path = home + std::string(value.substr(5));
        } else if (value.starts_with('/')) {
            path = value;
        }
        // XDG_DIR= has no key: its "XDG_" and "_DIR" overlap.
        const std::string_view key = equals >= 8 ? line.substr(4, equals - 8) : std::string_view();
        // For XDG_DOCUMENTS_DIR the "=" is at 17, so the key is the 17 - 8 = 9 characters from
        // position 4, DOCUMENTS. A value of neither form is still listed, with an empty path, so
        // the callers have to test for that.
        directories.push_back({std::string(key), PlainHostPath(path)});
    }
    return directories;
}

} // namespace

std::vector<std::string> UserDirectories(const platform::UserPlaces& places) {
    const std::string home = PlainHostPath(places.home);
    if (home.empty() || home == "/") {
        return {};
    }
    std::vector<std::string> directories;
    const auto named = ReadUserDirs(home, places);
    if (!named) {
        for (const char* name : kUserDirectoryDefaults) {
            directories.push_back(home + "/" + name);
        }
        return directories;
    }
    for (const NamedUserDirectory& directory : *named) {
        // Entries set to the home are dropped: as a user directory, the home would take in every
        // program folder below it.
        if (!directory.path.empty() && directory.path != home &&
            platform::IsUsablePlace(places, directory.path)) {
            directories.push_back(directory.path);
        }
    }
    return directories;
}

std::string DocumentsDirectory(const platform::UserPlaces& places) {
    const std::string home = PlainHostPath(places.home);
    if (const auto named = ReadUserDirs(home, places)) {
        // The first DOCUMENTS entry with a path wins; one with an empty path is passed over, and
        // the default below the home is used if no other follows.
        for (const NamedUserDirectory& directory : *named) {
            if (directory.key == "DOCUMENTS" && !directory.path.empty()) {
                return directory.path;
            }
        }
    }
    return home.empty() ? std::string() : home + "/Documents";
}

std::vector<std::string> HomesOwnFolders(const platform::UserPlaces& places) {
    std::vector<std::string> own;
    const std::string home = PlainHostPath(places.home);
    if (home.empty() || home == "/") {
        return own;
    }
    // Paths are resolved before they are compared, so ~/Music and a user directory that links to
    // it are listed once. IsFolderOfItsOwn depends on real paths here, as it compares them with a
    // resolved folder.
    auto add = [&own](const std::string& folder) {
        std::string real = ResolvedAsFarAsThere(folder);
        if (std::find(own.begin(), own.end(), real) == own.end()) {
            own.push_back(std::move(real));
        }
    };
    add(home);
    platform::ForEachHostSubfolder(home, [&](std::string_view name) {
        if (name.front() != '.' && name != "snap") {
            add(home + "/" + std::string(name));
        }
        return true;
    });
    // Added after the home's folders because a user directory may lie elsewhere, such as
    // /data/Music, or deeper down in a hidden folder.
    for (const std::string& directory : UserDirectories(places)) {
        add(directory);
    }
    return own;
}

namespace {

// IsFolderOfItsOwn against folders worked out once.
bool IsFolderOfItsOwn(std::string_view folder, const std::string& realHome,
                      const std::vector<std::string>& ownFolders) {
    const std::string plain = PlainHostPath(folder);
    if (plain.empty()) {
        return false;
    }
    // Links are followed before any test, so a ~/.cache that links to ~/Documents/cache is judged
    // as lying in Documents and is refused.
    const std::string real = ResolvedAsFarAsThere(plain);
    if (real == "/") {
        return false;
    }
    // In the home, it lies in a program's folder: the first folder below
    // the home is a hidden one, or ~/snap.
    if (!realHome.empty() && realHome != "/" && IsAtOrBelowHostFolder(real, realHome)) {
        if (real == realHome) {
            return false;
        }
        // Past the "/" after the home: for /home/ann/.var/app and the home /home/ann this leaves
        // .var/app, whose first component is .var. The home is neither "/" nor the folder itself
        // at this point, so there is such a "/" to skip.
        const std::string_view below = std::string_view(real).substr(realHome.size() + 1);
        const std::string_view first = below.substr(0, below.find('/'));
        if (!first.starts_with('.') && first != "snap") {
            return false;
        }
    }
    // The home itself may hold a place, in its programs' folders; its other
    // own folders may neither hold one nor lie in one.
    return (realHome.empty() || !IsAtOrBelowHostFolder(realHome, real)) &&
           std::none_of(ownFolders.begin(), ownFolders.end(), [&](const std::string& own) {
               // The home is left out of this test because it holds ~/.cache and would refuse it.
               // For the others both directions count: with /data/Music as an own folder, /data is
               // refused for holding it and /data/Music/cache for lying in it.
               return own != realHome &&
                      (IsAtOrBelowHostFolder(real, own) || IsAtOrBelowHostFolder(own, real));
           });
}

} // namespace

bool IsFolderOfItsOwn(const platform::UserPlaces& places, std::string_view folder) {
    const std::string home = PlainHostPath(places.home);
    const std::string realHome = home.empty() || home == "/" ? home : ResolvedAsFarAsThere(home);
    return IsFolderOfItsOwn(folder, realHome, HomesOwnFolders(places));
}

// The answers of IsProfile, kept by drive folder. PlaceOf is const and may run on several threads,
// so the mutex has to be held for each use of the map.
struct HomePlaces::Profiles {
    std::mutex mutex;
    std::unordered_map<std::string, bool> folders;
};

HomePlaces::HomePlaces(const platform::Host& host, std::string_view windowsDir, char letter,
                       std::optional<bool> fatVolume)
    : host_(host), profiles_(std::make_unique<Profiles>()) {
    // The closing "\" keeps a folder whose name merely begins with the same words from matching.
    cacheText_ = FoldedAscii(std::string(windowsDir) + "\\Temporary Internet Files\\");
    const platform::UserPlaces& places = host.userPlaces();
    // Without a drive letter, X is used so that the names below still read as paths.
    const std::string driveRoot =
        std::string(1, platform::DriveLetterOf(letter != 0 ? letter : 'X')) + ":\\";
    named_[static_cast<std::size_t>(Place::BrowserCache)] =
        std::string(windowsDir) + "\\Temporary Internet Files";
    named_[static_cast<std::size_t>(Place::RecycleBin)] = driveRoot + "RECYCLED";
    // When the caller does not say, Linux's type names for FAT decide. Without a letter there is
    // no drive to ask, and the answer is false.
    recycleBin_ = fatVolume.value_or(letter != 0 && [&] {
        const std::string type = platform::DriveFileSystemType(host, letter);
        return type == "vfat" || type == "msdos";
    }());
    // The names set above stay, but the folder lists remain empty, so program folders, user
    // directories and system trees match nothing.
    if (letter == 0) {
        return;
    }
    const std::string home = PlainHostPath(places.home);
    const bool realHomeThere = !home.empty() && home != "/";
    const std::string realHome = realHomeThere ? ResolvedAsFarAsThere(home) : std::string();
    // Worked out once for all places: the public IsFolderOfItsOwn would list the home and read
    // user-dirs.dirs again for each entry.
    const std::vector<std::string> ownFolders = HomesOwnFolders(places);
    auto ofItsOwn = [&](const std::string& folder) {
        return IsFolderOfItsOwn(folder, realHome, ownFolders);
    };

    for (const PlaceEntry& entry : kPlaces) {
        std::vector<std::string>& folders = folders_[static_cast<std::size_t>(entry.place)];
        std::string& named = named_[static_cast<std::size_t>(entry.place)];
        std::string folder;
        switch (entry.root) {
        // Its name is set above, and Holds looks for it by text, not by folder.
        case Root::WindowsCache:
            continue;
        case Root::CacheHome:
            folder = places.cacheHome;
            break;
        case Root::HomeFolder:
            folder = realHomeThere ? home + "/" + std::string(entry.folder) : std::string();
            break;
        case Root::ConfigHome:
            folder = places.configHome;
            break;
        case Root::DataHome:
            folder = places.dataHome.empty() ? std::string()
                                             : places.dataHome + "/" + std::string(entry.folder);
            break;
        case Root::DriveRoot:
            break;
        }
        if (entry.root == Root::DriveRoot) {
            // This leaves out the FAT recycle bin, which is covered by recycleBin_ and the name
            // given above.
            if (entry.shape != Shape::UserTrashes) {
                continue;
            }
            // The drive's own trashes, as the freedesktop.org rules allow
            // them: never through a link, never another user's.
            const std::string user = std::to_string(places.userId);
            // The trash names are appended straight to this path, so it has to end in "/".
            const std::optional<std::string> rootPath = host.HostPath(driveRoot);
            std::string told;
            auto take = [&](const std::string& drivePath, const std::string& hostPath) {
                // The name is noted even when the folder is then refused, so the sentence tells
                // where a trash was looked for. The closing "\" is cut off, giving "D:\.Trash-1000
                // or D:\.Trash\1000".
                told += (told.empty() ? "" : " or ") + drivePath.substr(0, drivePath.size() - 1);
                if (ofItsOwn(hostPath)) {
                    folders.push_back(drivePath);
                }
            };
            if (rootPath) {
                const std::string own = *rootPath + ".Trash-" + user;
                const platform::HostEntryLook ownLook = platform::LookAtHostEntry(own);
                if (ownLook.isFolder && ownLook.owner == places.userId) {
                    take(driveRoot + ".Trash-" + user + "\\", own);
                } else {
                    told += driveRoot + ".Trash-" + user;
                }
                const platform::HostEntryLook shared =
                    platform::LookAtHostEntry(*rootPath + ".Trash");
                // In the shared .Trash anyone may make the folder named after
                // this user: it is the user's trash only when the user owns it.
                const std::string mine = *rootPath + ".Trash/" + user;
                const platform::HostEntryLook mineLook = platform::LookAtHostEntry(mine);
                if (shared.isFolder && shared.sticky && mineLook.isFolder &&
                    mineLook.owner == places.userId) {
                    take(driveRoot + ".Trash\\" + user + "\\", mine);
                } else {
                    told += (told.empty() ? "" : " or ") + driveRoot + ".Trash\\" + user;
                }
            }
            named = told;
            continue;
        }
        // Named before the checks below, so a place that is refused can still be told to the user.
        named = AsUserSees(places, PlainHostPath(folder));
        if (entry.shape == Shape::AnyThen) {
            named += "/\u2026/" + std::string(entry.below);
        } else if (entry.shape == Shape::AnyAnyThen) {
            // One ellipsis covers both unknown levels: ~/snap/…/.cache.
            named += "/\u2026/" + std::string(entry.below);
        } else if (entry.shape == Shape::ProfileFolder) {
            named = "in " + named;
        }
        // An unset folder, one that is not usable or one that is not of its own leaves the list
        // empty, so Holds finds nothing for this entry.
        if (folder.empty() || !platform::IsUsablePlace(places, folder) || !ofItsOwn(folder)) {
            continue;
        }
        folders = entry.shape == Shape::Everything ? platform::DrivePlacesOf(host, letter, folder)
                                                   : platform::DriveFoldersOf(host, letter, folder);
    }

    for (const std::string& folder : ProgramFolders(places)) {
        Append(programFolders_, platform::DrivePlacesOf(host, letter, folder));
    }
    for (const std::string& directory : UserDirectories(places)) {
        Append(userDirectories_, platform::DrivePlacesOf(host, letter, directory));
    }
    for (const std::string& place : platform::SystemTreePlacesOf(host, letter)) {
        // Folded because InSystemTree gets the folded path; the program and user lists keep their
        // case and are compared with the path as it is.
        systemTrees_.push_back(FoldedAscii(place));
    }
}

// Defined here because Profiles is complete only in this file, and the unique_ptr needs that to
// delete it.
HomePlaces::~HomePlaces() = default;

bool HomePlaces::IsProfile(std::string_view folder) const {
    // Held while the drive is looked at too, so two threads never look up the same folder twice.
    // An answer lasts as long as this object: a Preferences file that appears later is not
    // noticed.
    std::lock_guard<std::mutex> lock(profiles_->mutex);
    const auto known = profiles_->folders.find(std::string(folder));
    if (known != profiles_->folders.end()) {
        return known->second;
    }
    const bool profile = platform::FolderHoldsFile(host_, folder, {"Preferences", "Local State"});
    profiles_->folders.emplace(std::string(folder), profile);
    return profile;
}

bool HomePlaces::Holds(const PlaceEntry& entry, std::string_view path,
                       std::string_view folded) const {
    if (entry.root == Root::WindowsCache) {
        return folded.find(cacheText_) != std::string_view::npos;
    }
    if (entry.shape == Shape::FatRecycleBin) {
        // The letter is skipped, so d:\recycled\old.txt matches on any drive letter but
        // d:\backup\recycled\old.txt does not. The size test comes first because substr(1) throws
        // on an empty path.
        return recycleBin_ && folded.size() > 1 && folded.substr(1).starts_with(":\\recycled\\");
    }
    for (const std::string& root : folders_[static_cast<std::size_t>(entry.place)]) {
        if (!path.starts_with(root)) {
            continue;
        }
        std::string_view rest = path.substr(root.size());
        std::string_view first;
        std::string_view second;
        std::string_view component;
        switch (entry.shape) {
        case Shape::Everything:
        case Shape::UserTrashes:
            return true;
        case Shape::AnyThen:
            if (NextComponent(rest, first) && NextComponent(rest, component) &&
                component == entry.below) {
                return true;
            }
            break;
        case Shape::AnyAnyThen:
            // Below ~/snap the two free levels are the snap's name and its revision, so only a
            // .cache at exactly the third level counts.
            if (NextComponent(rest, first) && NextComponent(rest, second) &&
                NextComponent(rest, component) && component == entry.below) {
                return true;
            }
            break;
        case Shape::ProfileFolder: {
            // <program>\...\<cache folder>\... where the folder that holds
            // the cache folder is a profile.
            bool firstComponent = true;
            while (NextComponent(rest, component)) {
                // The component points into `path`, so the difference is its offset. For
                // ...\.config\chromium\Default\Cache\data_0, at "Cache" the text before it is
                // ...\.config\chromium\Default\, the folder that must be a profile.
                const auto parentEnd = static_cast<std::size_t>(component.data() - path.data());
                // The first component is passed over because its parent is the root itself, not a
                // program's folder. The name is compared before IsProfile, which takes the lock
                // and may go to the drive. A match in a folder that is no profile does not end the
                // search, as a deeper one may still fit.
                if (!firstComponent && IsOneOf(component, entry.below) &&
                    IsProfile(path.substr(0, parentEnd))) {
                    return true;
                }
                firstComponent = false;
            }
            break;
        }
        case Shape::FatRecycleBin:
            break;
        }
    }
    return false;
}

Place HomePlaces::PlaceOf(Keyword keyword, std::string_view path, std::string_view folded) const {
    for (const PlaceEntry& entry : kPlaces) {
        // Both spellings must be of the same path, as some entries compare the folded one and
        // others the exact one.
        if (entry.keyword == keyword && Holds(entry, path, folded)) {
            return entry.place;
        }
    }
    return Place::None;
}

bool HomePlaces::InProgramFolder(std::string_view path) const {
    return BeginsWithAny(path, programFolders_);
}

bool HomePlaces::InUserDirectory(std::string_view path) const {
    return BeginsWithAny(path, userDirectories_);
}

bool HomePlaces::InSystemTree(std::string_view folded) const {
    return std::any_of(systemTrees_.begin(), systemTrees_.end(), [&](const std::string& tree) {
        return folded.starts_with(tree) ||
               folded == std::string_view(tree).substr(0, tree.size() - 1);
    });
}

} // namespace kelvanor::desktop
