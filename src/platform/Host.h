// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanor::platform {

// The folders of the host and of the user running the program that the
// filters treat on their own, as host paths: the user's cache and data
// folders (the XDG base directories) and the host's own root, below which
// the system's trees lie.
struct UserPlaces {
    std::string hostRoot = "/";
    std::string home;      // $HOME, else the user's home of the password file
    std::string cacheHome; // $XDG_CACHE_HOME, else ~/.cache
    std::string dataHome;  // $XDG_DATA_HOME, else ~/.local/share; the trash is its Trash/
    unsigned userId = 0;

    // The places of the user running this process. A variable that is not an
    // absolute path, or that names the home itself, "/" or a folder holding
    // the home, is passed over for its default: a stray setting must never
    // make a whole home the cache.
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
