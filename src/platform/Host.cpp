// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Host.h"

#include "platform/Posix.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor::platform {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeDirectory() {
    std::string home = Environment("HOME");
    if (!home.empty()) {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/";
}

// An XDG base directory: the variable when it holds an absolute path, else
// the fallback below the home directory.
std::string XdgDirectory(const char* variable, const char* fallbackBelowHome) {
    std::string value = Environment(variable);
    if (!value.empty() && value.front() == '/') {
        return value;
    }
    return HomeDirectory() + "/" + fallbackBelowHome;
}

// The system root that holds the running program at <root>/drives/C/KELVANOR
// (the program and its companions) or <root>/drives/C/WINDOWS (the disk tools),
// or the uninstaller's copy <root>/drives/C/UNZRKELVA.EXE.
std::string RootOfRunningProgram() {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    std::string_view exe(buffer, static_cast<std::size_t>(length));
    std::size_t slash = exe.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    std::string_view directory = exe.substr(0, slash);
    for (std::string_view belowRoot : {"/drives/C/KELVANOR", "/drives/C/WINDOWS"}) {
        if (directory.size() > belowRoot.size() && directory.ends_with(belowRoot)) {
            return std::string(directory.substr(0, directory.size() - belowRoot.size()));
        }
    }
    // The uninstaller runs from its copy C:\UNZRKELVA.EXE, outside the install directory.
    constexpr std::string_view kUninstallerCopy = "/drives/C/UNZRKELVA.EXE";
    if (exe.size() > kUninstallerCopy.size() && exe.ends_with(kUninstallerCopy)) {
        return std::string(exe.substr(0, exe.size() - kUninstallerCopy.size()));
    }
    return {};
}

// A path made absolute against the working directory (an absolute one is
// kept as it is). Leading "." components are dropped; ".." stays for the file
// system to resolve, since a folder before it may be a link.
std::string AbsolutePath(std::string path) {
    if (path.empty() || path.front() == '/') {
        return path;
    }
    std::string_view rest = path;
    while (rest == "." || rest.starts_with("./")) {
        rest.remove_prefix(rest.size() == 1 ? 1 : 2);
        while (rest.starts_with('/')) {
            rest.remove_prefix(1);
        }
    }
    char* current = ::getcwd(nullptr, 0);
    if (current == nullptr) {
        return path; // no working directory to go by
    }
    std::string absolute(current);
    std::free(current);
    if (!rest.empty()) {
        if (absolute.back() != '/') {
            absolute += '/';
        }
        absolute += rest;
    }
    return absolute;
}

// A name that can stand as one component of a host path.
bool IsValidComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return name.find_first_of(std::string_view("/\r\n\0", 4)) == std::string_view::npos;
}

// A host path made plain: no empty, "." or ".." component, no trailing "/".
// A path that does not begin with "/" gives "".
std::string PlainPath(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return {};
    }
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    std::string plain;
    for (std::string_view part : parts) {
        plain += '/';
        plain += part;
    }
    return plain.empty() ? "/" : plain;
}

// Whether `path` is `folder` or lies below it (both plain).
bool IsAtOrBelow(std::string_view path, std::string_view folder) {
    if (folder == "/") {
        return true;
    }
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// An XDG folder of the user's places: the variable when it is a plain
// absolute path that neither is nor holds the home, else the default below
// the home.
std::string UserFolder(const char* variable, const std::string& home,
                       const char* fallbackBelowHome) {
    const std::string value = PlainPath(Environment(variable));
    if (!value.empty() && !IsAtOrBelow(home, value)) {
        return value;
    }
    return (home == "/" ? std::string() : home) + "/" + fallbackBelowHome;
}

std::optional<std::string> RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    std::string real(resolved);
    std::free(resolved);
    return real;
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

} // namespace

UserPlaces UserPlaces::FromEnvironment() {
    UserPlaces places;
    std::string home = PlainPath(HomeDirectory());
    if (home.empty()) {
        home.push_back('/');
    }
    places.home = home;
    places.cacheHome = UserFolder("XDG_CACHE_HOME", home, ".cache");
    places.dataHome = UserFolder("XDG_DATA_HOME", home, ".local/share");
    places.userId = static_cast<unsigned>(::getuid());
    return places;
}

std::vector<std::string> DrivePlacesOf(const Host& host, char letter,
                                       std::string_view hostDirectory) {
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
        std::size_t slash = directory.rfind('/');
        std::optional<std::string> realParent;
        while (!(realParent = RealPath(slash == 0 ? "/" : directory.substr(0, slash))) &&
               slash != 0) {
            slash = directory.rfind('/', slash - 1);
        }
        if (realParent) {
            locations.push_back((*realParent == "/" ? "" : *realParent) + directory.substr(slash));
        }
    }
    if (const auto real = RealPath(directory)) {
        locations.push_back(*real);
    }
    const std::string wholeDrive{DriveLetterOf(letter), ':', '\\'};
    for (const std::string& location : locations) {
        std::optional<std::string> place;
        if (IsAtOrBelow(*driveRoot, location)) {
            place = wholeDrive;
        } else if (IsAtOrBelow(location, *driveRoot)) {
            place = DrivePathBelow(DriveLetterOf(letter), *driveRoot, location);
        }
        if (place && std::find(places.begin(), places.end(), *place) == places.end()) {
            places.push_back(std::move(*place));
        }
    }
    if (std::find(places.begin(), places.end(), wholeDrive) != places.end()) {
        return {wholeDrive};
    }
    return places;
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

Host::Host(std::string rootDirectory, std::string autostartDirectory)
    : root_(std::move(rootDirectory)), autostart_(std::move(autostartDirectory)),
      places_(UserPlaces::FromEnvironment()) {
    while (root_.size() > 1 && root_.back() == '/') {
        root_.pop_back();
    }
    if (autostart_.empty()) {
        autostart_ = root_ + "/autostart";
    }
}

Host Host::FromEnvironment() {
    // A relative root is taken from the working directory at start, once: the
    // program then works in C:\KELVANOR, and the programs it starts work in
    // their own directories, where it would name another place or none. The
    // variable is set to the absolute root too, for the programs it starts.
    std::string root = Environment("KELVANOR_ROOT");
    const bool relative = !root.empty() && root.front() != '/';
    if (root.empty()) {
        root = RootOfRunningProgram();
    }
    if (root.empty()) {
        root = XdgDirectory("XDG_DATA_HOME", ".local/share") + "/kelvanor";
    }
    Host host(AbsolutePath(std::move(root)),
              AbsolutePath(XdgDirectory("XDG_CONFIG_HOME", ".config") + "/autostart"));
    if (relative) {
        ::setenv("KELVANOR_ROOT", host.root().c_str(), 1);
    }
    return host;
}

std::string Host::DrivesDirectory() const {
    return root_ + "/drives";
}

std::vector<char> Host::DriveLetters() const {
    std::vector<char> letters;
    detail::ForEachHostName(
        DrivesDirectory(), [&letters](int dirFd, const char* name, unsigned char type) {
            if (name[1] != '\0' || !IsDriveLetter(name[0])) {
                return true;
            }
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    return true;
                }
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            // A link that points nowhere is still a drive: one that does not answer.
            if (type == DT_DIR || type == DT_LNK) {
                letters.push_back(name[0]);
            }
            return true;
        });
    std::sort(letters.begin(), letters.end());
    return letters;
}

std::optional<std::string> Host::HostPath(std::string_view drivePath) const {
    char letter = 0;
    std::vector<std::string_view> components;
    if (!SplitDrivePath(drivePath, letter, components)) {
        return std::nullopt;
    }
    std::string path = root_;
    path += "/drives/";
    path += letter;
    if (components.empty()) {
        path += '/';
        return path;
    }
    for (std::string_view component : components) {
        path += '/';
        path += component;
    }
    return path;
}

bool SplitDrivePath(std::string_view drivePath, char& letter,
                    std::vector<std::string_view>& components) {
    components.clear();
    if (drivePath.size() < 2 || drivePath[1] != ':' ||
        !IsDriveLetter(DriveLetterOf(drivePath[0]))) {
        return false;
    }
    letter = DriveLetterOf(drivePath[0]);
    std::string_view rest = drivePath.substr(2);
    if (rest.empty()) {
        return true; // "X:" names the drive root
    }
    if (rest.front() != '\\') {
        return false; // "X:name" (relative to a drive's current directory) has no meaning here
    }
    rest.remove_prefix(1);
    // One trailing separator after a directory name is tolerated ("X:\a\").
    if (!rest.empty() && rest.back() == '\\') {
        rest.remove_suffix(1);
        if (rest.empty()) {
            return false; // "X:\\"
        }
    }
    while (!rest.empty()) {
        std::size_t separator = rest.find('\\');
        std::string_view component = rest.substr(0, separator);
        if (!IsValidComponent(component)) {
            components.clear();
            return false;
        }
        components.push_back(component);
        if (separator == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(separator + 1);
        if (rest.empty()) {
            components.clear();
            return false; // an empty last component
        }
    }
    return true;
}

} // namespace kelvanor::platform
