// SPDX-License-Identifier: GPL-3.0-or-later
// The folders that the filters treat on their own, and where a drive holds
// them: the user's XDG folders, the homes' programs' folders, the user
// directories and the system's trees.
#include "platform/Host.h"

#include "platform/MountInfo.h"
#include "platform/Posix.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor::platform {

using detail::IsAtOrBelow;
using detail::PlainPath;
using detail::RealPath;

namespace {

// An XDG folder of the user's places: the variable when it is an absolute
// path that may stand for the folder (and, with `below`, whose folder of that
// name may too), else the default below the home.
std::string UserFolder(const UserPlaces& places, const char* variable,
                       const char* fallbackBelowHome, const char* below = nullptr) {
    // IsUsablePlace reads `places.home`, so the home must be filled in before this is called. The
    // check with `below` refuses a variable whose subfolder resolves, perhaps through a link, to
    // the home or a folder above it.
    const std::string value = PlainPath(detail::EnvironmentValue(variable));
    if (!value.empty() && IsUsablePlace(places, value) &&
        (below == nullptr || IsUsablePlace(places, value + "/" + below))) {
        return value;
    }
    // A home of "/" is dropped here, giving "/.cache" and not "//.cache".
    return (places.home == "/" ? std::string() : places.home) + "/" + fallbackBelowHome;
}

// The drive path of `hostPath` below the drive root `driveRoot` (both plain),
// ending in "\"; nothing when a name on the way cannot stand in a drive path.
std::optional<std::string> DrivePathBelow(char letter, std::string_view driveRoot,
                                          std::string_view hostPath) {
    // `hostPath` must lie strictly below `driveRoot`: for equal paths the offset would pass the
    // end and substr would throw. PlacesOf handles equality before it calls this. With "/mnt/c"
    // and "/mnt/c/a/b" the rest is "a/b", which becomes "C:\a\b\".
    std::string_view below = hostPath.substr(driveRoot == "/" ? 1 : driveRoot.size() + 1);
    // A backslash in a host name would read as a separator in the drive path, so such a folder has
    // no place at all instead of a misleading one.
    if (below.find_first_of("\\\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    std::string drivePath{letter, ':', '\\'};
    for (char c : below) {
        drivePath += c == '/' ? '\\' : c;
    }
    drivePath += '\\';
    return drivePath;
}

// Where drive `letter` holds `hostDirectory`; with `wholeDrive`, "X:\\"
// alone also when the drive lies inside the directory.
std::vector<std::string> PlacesOf(const Host& host, char letter, std::string_view hostDirectory,
                                  bool wholeDrive) {
    std::vector<std::string> places;
    const std::optional<std::string> driveRoot =
        RealPath(host.DrivesDirectory() + "/" + DriveLetterOf(letter));
    // The given spelling is kept beside the resolved one further down, because a link and its
    // target can both lie on the drive at different places.
    const std::string directory = PlainPath(hostDirectory);
    if (!driveRoot || directory.empty()) {
        return places;
    }
    // The directory as the walk meets it (its folders resolved, its own name
    // kept, so a link stays the link), and where it leads.
    // Folders on the way that are not there yet are taken as named.
    std::vector<std::string> locations;
    if (directory == "/") {
        locations.push_back(directory);
    } else {
        // Only the parent is resolved here. If /home/u/.cache links to /data/cache, this location
        // stays /home/u/.cache, and the RealPath step below adds /data/cache as the second.
        const std::size_t slash = directory.rfind('/');
        const std::string parent =
            ResolvedAsFarAsThere(slash == 0 ? "/" : directory.substr(0, slash));
        locations.push_back((parent == "/" ? "" : parent) + directory.substr(slash));
    }
    if (const auto real = RealPath(directory)) {
        locations.push_back(*real);
    }
    const std::string driveRootPath{DriveLetterOf(letter), ':', '\\'};
    for (const std::string& location : locations) {
        std::optional<std::string> place;
        // Equality gives the whole drive in either mode. The other case is a drive inside the
        // directory, such as a drive at /home/u/d asked about /home/u, and counts only with
        // `wholeDrive`.
        if (*driveRoot == location || (wholeDrive && IsAtOrBelow(*driveRoot, location))) {
            place = driveRootPath;
        } else if (IsAtOrBelow(location, *driveRoot)) {
            place = DrivePathBelow(DriveLetterOf(letter), *driveRoot, location);
        }
        // For a directory without a link both locations are the same, so the place would otherwise
        // be listed twice.
        if (place && std::find(places.begin(), places.end(), *place) == places.end()) {
            places.push_back(std::move(*place));
        }
    }
    // The drive's root already covers any folder on it, so it replaces the whole list.
    if (std::find(places.begin(), places.end(), driveRootPath) != places.end()) {
        return {driveRootPath};
    }
    return places;
}

} // namespace

std::string ResolvedAsFarAsThere(const std::string& plain) {
    if (plain == "/") {
        return plain;
    }
    // Tries the whole path first, then drops one name at a time until a head resolves, and puts
    // the unresolved rest back behind it. If /home/u leads to /data/u and "new" does not exist
    // yet, "/home/u/new/x" becomes "/data/u/new/x".
    std::size_t slash = plain.size();
    while (slash != std::string::npos && slash > 0) {
        const std::string head = plain.substr(0, slash);
        if (const auto real = RealPath(head)) {
            // A head that resolves to "/" is emptied, since the rest already begins with a slash.
            return (*real == "/" ? std::string() : *real) + plain.substr(slash);
        }
        // The search starts one character before the current slash; starting on it would find the
        // same slash again and never end.
        slash = plain.rfind('/', slash - 1);
    }
    return plain;
}

std::string PlainHostPath(std::string_view path) {
    return PlainPath(path);
}

bool IsAtOrBelowHostFolder(std::string_view path, std::string_view folder) {
    return IsAtOrBelow(path, folder);
}

UserPlaces UserPlaces::FromEnvironment() {
    UserPlaces places;
    // Set first, because the UserFolder calls below judge their variables against it and build
    // their defaults from it.
    places.home = PlainPath(detail::HomeDirectory());
    // Keeps `home` non-empty, so that the defaults below it are absolute paths.
    if (places.home.empty()) {
        places.home.push_back('/');
    }
    places.cacheHome = UserFolder(places, "XDG_CACHE_HOME", ".cache");
    // "Trash" is checked along with the folder: a data home whose Trash leads to the home or above
    // it falls back to the default.
    places.dataHome = UserFolder(places, "XDG_DATA_HOME", ".local/share", "Trash");
    places.configHome = UserFolder(places, "XDG_CONFIG_HOME", ".config");
    places.userId = static_cast<unsigned>(::getuid());
    return places;
}

// Refuses a folder that is the root, the home itself or anything above the home. With the home
// /home/u, "/home" and "/home/u" are refused while "/home/u/.cache" passes.
bool IsUsablePlace(const UserPlaces& places, std::string_view folder) {
    const std::string plain = PlainPath(folder);
    if (plain.empty()) {
        return false;
    }
    // Both sides are resolved before they are compared, so a link that leads to the home is
    // refused like the home itself. A folder that does not exist yet can still be judged.
    const std::string real = ResolvedAsFarAsThere(plain);
    if (real == "/") {
        return false;
    }
    const std::string home = PlainPath(places.home);
    return home.empty() || !IsAtOrBelow(ResolvedAsFarAsThere(home), real);
}

std::vector<std::string> DrivePlacesOf(const Host& host, char letter,
                                       std::string_view hostDirectory) {
    return PlacesOf(host, letter, hostDirectory, true);
}

std::vector<std::string> DriveFoldersOf(const Host& host, char letter,
                                        std::string_view hostDirectory) {
    // Unlike DrivePlacesOf, a directory that merely contains the drive gives nothing here, so the
    // caller does not get the whole drive for it.
    return PlacesOf(host, letter, hostDirectory, false);
}

std::vector<std::string> SystemTrees(std::string_view hostRoot) {
    std::string root = PlainPath(hostRoot);
    if (root.empty()) {
        return {};
    }
    // With the root emptied, the joins below give "/usr" and not "//usr"; the listing further down
    // has to put the "/" back.
    if (root == "/") {
        root.clear();
    }
    std::vector<std::string> trees;
    // These are listed whether or not they exist; a tree that is not there is sorted out by the
    // callers when they resolve it.
    for (const char* tree :
         {"usr", "etc", "boot", "opt", "var/lib", "var/cache", "snap", "bin", "sbin"}) {
        trees.push_back(root + "/" + tree);
    }
    std::vector<std::string> libraries;
    // The library folders differ between systems (lib, lib32, lib64), so they are taken from the
    // root's real entries by prefix, whatever kind of entry each is.
    detail::ForEachHostName(root.empty() ? std::string("/") : root,
                            [&](int, const char* name, unsigned char) {
                                if (std::string_view(name).starts_with("lib")) {
                                    libraries.push_back(root + "/" + name);
                                }
                                return true;
                            });
    // A directory is read in no fixed order; sorting makes the result the same from run to run.
    std::sort(libraries.begin(), libraries.end());
    trees.insert(trees.end(), libraries.begin(), libraries.end());
    return trees;
}

namespace {

// Whether the entry `name` of the open folder is a folder, or a link to one.
bool IsFolderEntry(int dirFd, const char* name, unsigned char type) {
    if (type == DT_DIR) {
        return true;
    }
    // Some file systems report no type, so DT_UNKNOWN has to be looked up like a link. Other known
    // types are turned down without a system call.
    if (type != DT_LNK && type != DT_UNKNOWN) {
        return false;
    }
    struct stat st {};
    // Flags of 0 make fstatat follow a link, so a link to a folder counts and a dangling one fails
    // the call and does not.
    return ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void ForEachHostSubfolder(const std::string& folder,
                          const std::function<bool(std::string_view name)>& visit) {
    detail::ForEachHostName(folder, [&](int dirFd, const char* name, unsigned char type) {
        // An entry that is no folder yields true without reaching `visit`, so it does not end the
        // walk; for a folder, the visitor's answer is passed on.
        return !IsFolderEntry(dirFd, name, type) || visit(name);
    });
}

std::vector<std::string> HostFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    detail::ForEachHostName(folder, [&](int, const char* name, unsigned char) {
        names.emplace_back(name);
        return true;
    });
    return names;
}

HostEntryLook LookAtHostEntry(const std::string& path) {
    HostEntryLook look;
    struct stat st {};
    // lstat describes the link itself: for a link to a folder `isLink` is true and `isFolder`
    // false. Any failure, not just a missing entry, returns the untouched defaults.
    if (::lstat(path.c_str(), &st) != 0) {
        return look;
    }
    look.exists = true;
    look.isFolder = S_ISDIR(st.st_mode);
    look.isLink = S_ISLNK(st.st_mode);
    look.sticky = (st.st_mode & S_ISVTX) != 0;
    look.owner = static_cast<unsigned>(st.st_uid);
    return look;
}

namespace {

// The folder of its file system that a real host path shows, and that file
// system's device, from the mount table.
struct FileSystemFolder {
    std::string device;
    std::string folder;
};

// Translates a host path into the file system's own terms, so that two mounts of one file system
// can be compared. If /mnt shows the folder "/sub" of device 8:1, then /mnt/a/b gives "8:1" and
// "/sub/a/b". `real` must be free of links, as FindMount compares by prefix.
std::optional<FileSystemFolder> FileSystemFolderOf(std::string_view mountInfo,
                                                   const std::string& real) {
    const std::optional<MountEntry> mount = FindMount(mountInfo, real);
    if (!mount) {
        return std::nullopt;
    }
    // For a mount at "/" nothing is cut, since the whole path lies below it.
    const std::string_view below =
        std::string_view(real).substr(mount->mountPoint == "/" ? 0 : mount->mountPoint.size());
    std::string folder = PlainPath(mount->root + "/" + std::string(below));
    return FileSystemFolder{mount->device, folder.empty() ? std::string("/") : folder};
}

} // namespace

// Works in two passes. The first finds trees by host path; the second compares device and folder,
// which also finds a tree when the drive is another mount of the same file system, where the paths
// have nothing in common.
std::vector<std::string> SystemTreePlacesOf(const Host& host, char letter) {
    std::vector<std::string> places;
    auto add = [&places](std::string place) {
        if (std::find(places.begin(), places.end(), place) == places.end()) {
            places.push_back(std::move(place));
        }
    };
    const std::vector<std::string> trees = SystemTrees(host.userPlaces().hostRoot);
    for (const std::string& tree : trees) {
        for (std::string& place : DrivePlacesOf(host, letter, tree)) {
            add(std::move(place));
        }
    }
    const std::optional<std::string> driveRoot =
        RealPath(host.DrivesDirectory() + "/" + DriveLetterOf(letter));
    const std::string mountInfo = detail::ReadSmallFile("/proc/self/mountinfo");
    // Without the drive's root or the mount table the second pass cannot run, and what the path
    // comparison found is returned.
    if (!driveRoot || mountInfo.empty()) {
        return places;
    }
    const std::optional<FileSystemFolder> drive = FileSystemFolderOf(mountInfo, *driveRoot);
    if (!drive) {
        return places;
    }
    const std::string root{DriveLetterOf(letter), ':', '\\'};
    for (const std::string& tree : trees) {
        const std::optional<std::string> real = RealPath(tree);
        const std::optional<FileSystemFolder> shown =
            real ? FileSystemFolderOf(mountInfo, *real) : std::nullopt;
        // Folders are comparable only within one file system: "/usr" on 8:1 and "/usr" on 8:2 are
        // different folders. A tree that does not resolve is skipped here too.
        if (!shown || shown->device != drive->device) {
            continue;
        }
        if (IsAtOrBelow(drive->folder, shown->folder)) {
            // The drive shows a folder of the tree, wherever it is mounted.
            add(root);
        } else if (IsAtOrBelow(shown->folder, drive->folder)) {
            std::string place = root;
            for (char c : std::string_view(shown->folder)
                              .substr(drive->folder == "/" ? 1 : drive->folder.size() + 1)) {
                place += c == '/' ? '\\' : c;
            }
            place += '\\';
            if (place.find_first_of("\r\n") == std::string::npos) {
                add(std::move(place));
            }
        }
    }
    // As in PlacesOf, the whole drive makes the single folders redundant.
    if (std::find(places.begin(), places.end(), root) != places.end()) {
        return {root};
    }
    return places;
}

std::string DriveFileSystemType(const Host& host, char letter) {
    const std::optional<std::string> driveRoot =
        RealPath(host.DrivesDirectory() + "/" + DriveLetterOf(letter));
    if (!driveRoot) {
        return {};
    }
    // The table's text is a temporary that lives until the end of this statement; the entry owns
    // its strings, so it can be used afterwards.
    const std::optional<MountEntry> mount =
        FindMount(detail::ReadSmallFile("/proc/self/mountinfo"), *driveRoot);
    return mount ? mount->fsType : std::string();
}

bool FolderHoldsFile(const Host& host, std::string_view driveFolder,
                     std::initializer_list<std::string_view> names) {
    const std::optional<std::string> folder = host.HostPath(driveFolder);
    if (!folder) {
        return false;
    }
    // O_PATH needs no read permission on the folder, and O_DIRECTORY makes the open fail for
    // anything else. The names are then looked up in this one open folder, even if its path is
    // renamed meanwhile.
    detail::UniqueFd fd(::open(folder->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    for (std::string_view name : names) {
        struct stat st {};
        // A link does not count, even one to a regular file. The name is copied into a string
        // because a string_view need not end in a null character.
        if (::fstatat(fd.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            return true;
        }
    }
    return false;
}

} // namespace kelvanor::platform
