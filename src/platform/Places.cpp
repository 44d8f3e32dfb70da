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

// A plain path with the links of the part that is there resolved; the
// folders that are not there yet are taken as named.
std::string ResolvedAsFarAsThere(const std::string& plain) {
    if (plain == "/") {
        return plain;
    }
    std::size_t slash = plain.size();
    while (slash != std::string::npos && slash > 0) {
        const std::string head = plain.substr(0, slash);
        if (const auto real = RealPath(head)) {
            return (*real == "/" ? std::string() : *real) + plain.substr(slash);
        }
        slash = plain.rfind('/', slash - 1);
    }
    return plain;
}

// An XDG folder of the user's places: the variable when it is an absolute
// path that may stand for the folder (and, with `below`, whose folder of that
// name may too), else the default below the home.
std::string UserFolder(const UserPlaces& places, const char* variable,
                       const char* fallbackBelowHome, const char* below = nullptr) {
    const std::string value = PlainPath(detail::EnvironmentValue(variable));
    if (!value.empty() && IsUsablePlace(places, value) &&
        (below == nullptr || IsUsablePlace(places, value + "/" + below))) {
        return value;
    }
    return (places.home == "/" ? std::string() : places.home) + "/" + fallbackBelowHome;
}

// The drive path of `hostPath` below the drive root `driveRoot` (both plain),
// ending in "\"; nothing when a name on the way cannot stand in a drive path.
std::optional<std::string> DrivePathBelow(char letter, std::string_view driveRoot,
                                          std::string_view hostPath) {
    std::string_view below = hostPath.substr(driveRoot == "/" ? 1 : driveRoot.size() + 1);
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
        if (*driveRoot == location || (wholeDrive && IsAtOrBelow(*driveRoot, location))) {
            place = driveRootPath;
        } else if (IsAtOrBelow(location, *driveRoot)) {
            place = DrivePathBelow(DriveLetterOf(letter), *driveRoot, location);
        }
        if (place && std::find(places.begin(), places.end(), *place) == places.end()) {
            places.push_back(std::move(*place));
        }
    }
    if (std::find(places.begin(), places.end(), driveRootPath) != places.end()) {
        return {driveRootPath};
    }
    return places;
}

} // namespace

UserPlaces UserPlaces::FromEnvironment() {
    UserPlaces places;
    places.home = PlainPath(detail::HomeDirectory());
    if (places.home.empty()) {
        places.home.push_back('/');
    }
    places.cacheHome = UserFolder(places, "XDG_CACHE_HOME", ".cache");
    places.dataHome = UserFolder(places, "XDG_DATA_HOME", ".local/share", "Trash");
    places.configHome = UserFolder(places, "XDG_CONFIG_HOME", ".config");
    places.userId = static_cast<unsigned>(::getuid());
    return places;
}

bool IsUsablePlace(const UserPlaces& places, std::string_view folder) {
    const std::string plain = PlainPath(folder);
    if (plain.empty()) {
        return false;
    }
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
    return PlacesOf(host, letter, hostDirectory, false);
}

std::vector<std::string> SystemTrees(std::string_view hostRoot) {
    std::string root = PlainPath(hostRoot);
    if (root.empty()) {
        return {};
    }
    if (root == "/") {
        root.clear();
    }
    std::vector<std::string> trees;
    for (const char* tree :
         {"usr", "etc", "boot", "opt", "var/lib", "var/cache", "snap", "bin", "sbin"}) {
        trees.push_back(root + "/" + tree);
    }
    std::vector<std::string> libraries;
    detail::ForEachHostName(root.empty() ? std::string("/") : root,
                            [&](int, const char* name, unsigned char) {
                                if (std::string_view(name).starts_with("lib")) {
                                    libraries.push_back(root + "/" + name);
                                }
                                return true;
                            });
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
    if (type != DT_LNK && type != DT_UNKNOWN) {
        return false;
    }
    struct stat st {};
    return ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// The homes of the host, each once: the user's, those in <hostRoot>/home and
// <hostRoot>/root.
std::vector<std::string> HomesOf(const UserPlaces& places) {
    std::vector<std::string> homes;
    std::vector<std::string> seen;
    auto add = [&](const std::string& home) {
        const std::string plain = PlainPath(home);
        if (plain.empty() || plain == "/") {
            return;
        }
        const std::string real = RealPath(plain).value_or(plain);
        if (std::find(seen.begin(), seen.end(), real) == seen.end()) {
            seen.push_back(real);
            homes.push_back(plain);
        }
    };
    add(places.home);
    const std::string root = PlainPath(places.hostRoot);
    if (!root.empty()) {
        const std::string prefix = root == "/" ? std::string() : root;
        std::vector<std::string> below;
        detail::ForEachHostName(prefix + "/home",
                                [&](int dirFd, const char* name, unsigned char type) {
                                    if (IsFolderEntry(dirFd, name, type)) {
                                        below.push_back(prefix + "/home/" + name);
                                    }
                                    return true;
                                });
        std::sort(below.begin(), below.end());
        for (const std::string& home : below) {
            add(home);
        }
        add(prefix + "/root");
    }
    return homes;
}

} // namespace

std::vector<std::string> ProgramFolders(const UserPlaces& places) {
    std::vector<std::string> folders;
    for (const std::string& home : HomesOf(places)) {
        std::vector<std::string> found;
        detail::ForEachHostName(home, [&](int dirFd, const char* name, unsigned char type) {
            const std::string_view entry(name);
            if ((entry.front() == '.' || entry == "snap") && IsFolderEntry(dirFd, name, type)) {
                found.push_back(home + "/" + name);
            }
            return true;
        });
        std::sort(found.begin(), found.end());
        folders.insert(folders.end(), found.begin(), found.end());
    }
    return folders;
}

std::vector<std::string> UserDirectories(const UserPlaces& places) {
    const std::string home = PlainPath(places.home);
    if (home.empty() || home == "/") {
        return {};
    }
    std::vector<std::string> directories;
    const std::string configHome = PlainPath(places.configHome);
    const std::string text =
        configHome.empty() ? std::string() : detail::ReadSmallFile(configHome + "/user-dirs.dirs");
    if (text.empty()) {
        for (const char* name : {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Public",
                                 "Templates", "Videos"}) {
            directories.push_back(home + "/" + name);
        }
        return directories;
    }
    // Lines of the form XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute
    // path in the quotes.
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const std::size_t equals = line.find('=');
        if (!line.starts_with("XDG_") || equals == std::string_view::npos ||
            !line.substr(0, equals).ends_with("_DIR")) {
            continue;
        }
        std::string_view value = line.substr(equals + 1);
        if (value.size() < 2 || value.front() != '"' || value.find('"', 1) == 1) {
            continue;
        }
        value = value.substr(1, value.find('"', 1) - 1);
        std::string path;
        if (value.starts_with("$HOME")) {
            path = home + std::string(value.substr(5));
        } else if (value.starts_with('/')) {
            path = value;
        }
        path = PlainPath(path);
        if (!path.empty() && path != home && IsUsablePlace(places, path)) {
            directories.push_back(path);
        }
    }
    return directories;
}

namespace {

// The folder of its file system that a real host path shows, and that file
// system's device, from the mount table.
struct FileSystemFolder {
    std::string device;
    std::string folder;
};

std::optional<FileSystemFolder> FileSystemFolderOf(std::string_view mountInfo,
                                                   const std::string& real) {
    const std::optional<MountEntry> mount = FindMount(mountInfo, real);
    if (!mount) {
        return std::nullopt;
    }
    const std::string_view below =
        std::string_view(real).substr(mount->mountPoint == "/" ? 0 : mount->mountPoint.size());
    std::string folder = PlainPath(mount->root + "/" + std::string(below));
    return FileSystemFolder{mount->device, folder.empty() ? std::string("/") : folder};
}

} // namespace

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
    detail::UniqueFd fd(::open(folder->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    for (std::string_view name : names) {
        struct stat st {};
        if (::fstatat(fd.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            return true;
        }
    }
    return false;
}

} // namespace kelvanor::platform
