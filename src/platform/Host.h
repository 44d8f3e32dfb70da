#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::platform {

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
    // $XDG_CONFIG_HOME/autostart (~/.config/autostart).
    static Host FromEnvironment();

    const std::string& root() const { return root_; }
    const std::string& autostartDirectory() const { return autostart_; }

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
};

// Splits a drive-letter path into its drive letter (upper case) and the
// components below the drive root. Returns false for a path that is not of
// the drive-letter form or that names ".", ".." or an empty component.
bool SplitDrivePath(std::string_view drivePath, char& letter,
                    std::vector<std::string_view>& components);

} // namespace kelvanor::platform
