// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <string>
#include <string_view>

// The main program's start-up and shutdown steps on the install directory,
// in the order the main window runs them around its own.

namespace kelvanor {

// Start-up, step 1: whether the splash window shows, which it does on every
// start but the one right after the uninstaller left its marker
// C:\KELVANOR\REG.HWD. The marker is deleted either way, so it works once.
bool ShowsSplashWindow(const platform::Host& host);

// What start-up reads of the configuration file.
struct StartupValues {
    // False when the program must end at once: the configuration file is
    // not there (ERR20.EXE was started), its lookup failed (the notice of
    // the probe status) or it names no Windows directory (err47.exe).
    bool goesOn = false;
    // WINDIR95=, "NOT" when the key is missing.
    std::string windowsDir;
    // INSTALL=: "1" right after installation, "NOT" when the key is missing
    // (err70.exe was started, and start-up goes on).
    std::string installFlag;
    // The system's disk checker and defragmenter in the Windows directory.
    std::string scandiskPath;
    std::string defragPath;
};

// Start-up, steps 8 to 13: probes the configuration file `iniPath`, removes
// the temporary files that ended processes left in the install directory and
// the Safe Area, and reads the Windows directory and the install flag,
// starting the notice of each failure. The install notice and the rewrite of
// the install flag (MarkInstallDone) are the caller's.
StartupValues ReadStartupValues(const platform::Host& host, std::string_view iniPath);

// Shutdown: deletes the three work files (directory list, file list, found
// list), each on its own, a failure passed over. The saved trees, the Safe
// Area and the configuration file stay.
void DeleteWorkFiles(const platform::Host& host);

} // namespace kelvanor
