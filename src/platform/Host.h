// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanor::platform {

// The folders of the host and of the user running the program that the
// filters treat on their own, as host paths: the user's home and XDG base
// directories (cache, data with its trash, configuration) and the host's own
// root, below which the system's trees and the other homes lie. A place left
// empty is none.
struct UserPlaces {
    std::string hostRoot = "/";
    std::string home;       // $HOME, plain
    std::string cacheHome;  // $XDG_CACHE_HOME, else ~/.cache
    std::string dataHome;   // $XDG_DATA_HOME, else ~/.local/share; the trash is its Trash/
    std::string configHome; // $XDG_CONFIG_HOME, else ~/.config
    unsigned userId = 0;

    // The places of the user running this process. A variable that is not an
    // absolute path, or whose real folder (or that of its trash) is the home
    // itself, "/" or a folder holding the home, is passed over for its
    // default: a stray setting or a planted link must never make a whole
    // home the cache.
    static UserPlaces FromEnvironment();
};

// The program's whole world: one directory on the host (the system root) whose
// `drives/<LETTER>` entries are the roots of the drive letters. Every path the
// program speaks of is a drive-letter path (`C:\KELVANOR\KELVANOR.INI`); only
// this class turns it into a host path.
class Host {
public:
    // `autostartDirectory` is the desktop's autostart folder that serves as
    // the Run key; empty means `<root>/autostart` (tests, portable installs).
    explicit Host(std::string rootDirectory, std::string autostartDirectory = {});

    // The system root named by KELVANOR_ROOT; else the root that holds the
    // running program at drives/C/KELVANOR or drives/C/WINDOWS (or the
    // uninstaller's copy drives/C/UNZRKELVA.EXE); else $XDG_DATA_HOME/kelvanor
    // (~/.local/share/kelvanor). The autostart folder is
    // $XDG_CONFIG_HOME/autostart (~/.config/autostart). A relative root is
    // taken from the working directory at start and made absolute, also in
    // KELVANOR_ROOT for the programs this one starts.
    static Host FromEnvironment();

    const std::string& root() const { return root_; }
    const std::string& autostartDirectory() const { return autostart_; }

    // The user's places; those of the running process unless set otherwise.
    const UserPlaces& userPlaces() const { return places_; }
    void SetUserPlaces(UserPlaces places) { places_ = std::move(places); }

    // Host directory of the drive table (`<root>/drives`).
    std::string DrivesDirectory() const;

    // The drive letters of the drive table, upper case, in alphabetical order.
    std::vector<char> DriveLetters() const;

    // `X:\a\b` -> `<root>/drives/X/a/b`; `X:\` -> `<root>/drives/X/`.
    // The drive letter may be given in either case. A path that is not of the
    // drive-letter form, or that holds an empty, "." or ".." component, maps to
    // nothing.
    std::optional<std::string> HostPath(std::string_view drivePath) const;

private:
    std::string root_;
    std::string autostart_;
    UserPlaces places_;
};

// Where drive `letter` holds the host directory `hostDirectory`: the drive
// path of that directory, ending in "\" (`D:\.cache\` with D linked to the
// home), as the walk meets it and, when it is a link or lies behind one, as
// its target; or "X:\" alone when the whole drive lies in it. Empty when the
// drive does not answer or does not hold it, and for a directory whose path
// holds a name that cannot stand in a drive path.
std::vector<std::string> DrivePlacesOf(const Host& host, char letter,
                                       std::string_view hostDirectory);

// The trees below `hostRoot` that the package manager and the system's
// services own: usr, etc, boot, opt, var/lib, var/cache, snap, bin, sbin and
// every lib* entry of the root, as host paths.
std::vector<std::string> SystemTrees(std::string_view hostRoot);

// Whether `folder` may stand as a whole for the cache or the trash: its real
// folder (every link resolved, as far as it is there) is neither "/", nor
// the home, nor a folder that holds the home.
bool IsUsablePlace(const UserPlaces& places, std::string_view folder);

// The drive paths of `hostDirectory` where drive `letter` holds it as one of
// its folders ("X:\" for the root itself), ending in "\", as DrivePlacesOf
// gives them; empty also where the whole drive lies inside it.
std::vector<std::string> DriveFoldersOf(const Host& host, char letter,
                                        std::string_view hostDirectory);

// Host paths as the desktop's rules look at them.
// A host path made plain: no empty, "." or ".." component, no trailing "/";
// "" for a path that does not begin with "/".
std::string PlainHostPath(std::string_view path);
// Whether the plain path `path` is `folder` or lies below it.
bool IsAtOrBelowHostFolder(std::string_view path, std::string_view folder);
// The plain path with the links of the part that is there resolved; the
// folders that are not there yet are taken as named.
std::string ResolvedAsFarAsThere(const std::string& plain);
// The names of the entries of the folder at host path `folder` that are
// folders or links to folders, handed to `visit` until it returns false.
void ForEachHostSubfolder(const std::string& folder,
                          const std::function<bool(std::string_view name)>& visit);
// The names of every entry of the folder at host path `folder`.
std::vector<std::string> HostFolderNames(const std::string& folder);

// What a look at one host entry, not following a link there, saw.
struct HostEntryLook {
    bool exists = false;
    bool isFolder = false;
    bool isLink = false;
    bool sticky = false;
    unsigned owner = 0;
};
HostEntryLook LookAtHostEntry(const std::string& path);

// Where drive `letter` holds the system's trees (SystemTrees of the host
// root), as DrivePlacesOf gives places: found by their paths and, through the
// mount table, as the same folders of the same file system seen elsewhere
// (a bind mount of /etc linked as a drive is a system tree).
std::vector<std::string> SystemTreePlacesOf(const Host& host, char letter);

// The file system type of the mount that holds drive `letter`'s root
// ("vfat", "ext4"); "" when the drive does not answer.
std::string DriveFileSystemType(const Host& host, char letter);

// Whether the folder at `driveFolder` holds a regular file of one of `names`.
bool FolderHoldsFile(const Host& host, std::string_view driveFolder,
                     std::initializer_list<std::string_view> names);

// The drive letter that `c` names, as the drive table spells it: a to z are
// taken for A to Z; any other character is returned as it is (and names no
// drive). The one rule for the case of a drive letter.
constexpr char DriveLetterOf(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True for the letters of the drive table, A to Z.
constexpr bool IsDriveLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

// Splits a drive-letter path into its drive letter (upper case) and the
// components below the drive root. Returns false for a path that is not of
// the drive-letter form or that names ".", ".." or an empty component.
bool SplitDrivePath(std::string_view drivePath, char& letter,
                    std::vector<std::string_view>& components);

} // namespace kelvanor::platform
