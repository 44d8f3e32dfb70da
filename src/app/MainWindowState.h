// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/InstallLayout.h"
#include "core/ScanSettings.h"
#include "platform/Drives.h"

#include <string>

namespace kelvanor {

// The main window's values: the configuration it read, the drive chosen, the
// filters of the next scan. Owned by the main window for the whole run; the
// windows below it are handed the values they use, no more.
struct MainWindowState {
    std::string iniPath = std::string(layout::kIniPath);
    std::string windowsDir;
    std::string installFlag;
    std::string scandiskPath;
    std::string defragPath;
    char driveLetter = 'C';
    platform::DriveKind driveKind = platform::DriveKind::Fixed;
    ExcludeFlags excludeFlags{};
    DateCriterion dateCriterion;
    // The most folders a complete scan lists (0: every folder of the drive).
    long long directoryLimit = 0;
    std::string driveInfoPath;
};

} // namespace kelvanor
