// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The installer of ZR Kelvanor: makes the drive table of a system root, puts
// the programs, pictures and documents into C:\KELVANOR, writes the initial
// configuration file and registers a desktop launcher. Running it again
// updates the programs and keeps the user's configuration file, saved trees
// and Safe Area.

namespace kelvanor::setup {

// Where the installer takes what it installs, and the user's folders it links
// or writes to. Tests fill it with temporary directories.
struct SetupSources {
    std::string programDirectory;     // the built programs (build/bin)
    std::string picturesDirectory;    // *.BMP and *.png; may be missing
    std::string documentsDirectory;   // KELVANOR.HLP, KELVANOR.HTM, README.DOC
    std::string homeDirectory;        // linked as drive D
    std::vector<std::string> volumes; // mounted volumes, linked as E, F, ...
    std::string dataHome;             // $XDG_DATA_HOME: applications/ and mime/
    // The tool that rebuilds the desktop's type database after the installer
    // added its types; "" skips it.
    std::string mimeUpdateProgram = "update-mime-database";
    // The program the menu entry starts, an absolute host path: a launcher
    // that brings the installation up to date before it starts the program.
    // "" starts C:\KELVANOR\ZRKELVA.EXE itself.
    std::string launcherProgram;
    // The programs of C:\KELVANOR and the disk tools of C:\WINDOWS are
    // symbolic links to those of `programDirectory`, not copies: an
    // installation from the package, whose programs the package manager
    // keeps up to date and which run from there, where a home mounted
    // without the right to run programs (noexec) could not run copies.
    bool linkPrograms = false;
    // The menu entry's icon by its name in the desktop's icon theme; "" names
    // the installed picture C:\KELVANOR\kelvanor.png by its host path.
    std::string themeIcon;

    // The running installer's surroundings: programs beside it, pictures and
    // documents in ../share/{pictures,docs}, the user's home, data folder and
    // the volumes mounted under /media and /run/media. Installed from the
    // package (setup lies in .../lib/zr-kelvanor/bin) the programs are
    // linked and the menu entry names the theme's icon.
    static SetupSources FromEnvironment();
};

// One program of the installation: the file the build makes and the name it
// gets in C:\KELVANOR. A missing required program stops the installation; a
// missing optional one (not built yet) is skipped.
struct ProgramEntry {
    std::string_view builtName;
    std::string_view installedName;
    bool required;
};

// Every program to install, the notice program once under each notice name.
std::vector<ProgramEntry> ProgramTable();

// The documents copied into C:\KELVANOR.
inline constexpr std::array<std::string_view, 3> kDocuments = {"KELVANOR.HLP", "KELVANOR.HTM",
                                                               "README.DOC"};

// Setup's record of the disk tools it put into C:\WINDOWS: one line for each,
// the SHA-256 of the file it put there (64 lower-case hexadecimal digits),
// two blanks and the file's name, ended by CR LF. A later run replaces only a
// tool whose file still has that digest; one the user replaced stays. Without
// the record (a first installation) the tools are put in place whatever is
// there.
inline constexpr std::string_view kDiskToolsRecord = "C:\\KELVANOR\\WINTOOLS.XLT";

// The configuration file of a fresh installation: section line, INSTALL=1,
// WINDIR95=C:\WINDOWS and the initial filter lines, each ended by CR LF.
std::string InitialConfigurationText();

// The desktop launcher: an XDG desktop entry starting the program in its
// working directory (both host paths), with the keys of the package's menu
// entry. `icon` is an icon theme's name or a host path, and may be empty.
std::string DesktopEntryText(const std::string& programPath, const std::string& workingDirectory,
                             const std::string& icon);

// Installs into the system root of `host`, telling on `log` what it did.
// Returns 0 on success, 1 when a required program is missing or a required
// step failed.
int RunSetup(const platform::Host& host, const SetupSources& sources, std::ostream& log);

} // namespace kelvanor::setup
