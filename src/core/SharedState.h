// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/InstallLayout.h"

#include <array>
#include <cstdint>
#include <string>

namespace kelvanor {

// The "Include files ..." age criterion.
struct DateCriterion {
    bool enabled = false;
    int dateKind = 0;   // 0 created, 1 accessed, 2 modified
    int comparison = 0; // 0 "<", 1 "=", 2 ">"
    int days = 0;       // 0 to 360
};

// The main window's values that every window of the program reads and writes.
// Owned by the main window for the whole run and handed by reference.
struct SharedState {
    std::string iniPath = std::string(layout::kIniPath);
    std::string windowsDir;
    std::string installFlag;
    std::string scandiskPath;
    std::string defragPath;
    char driveLetter = 'C';
    int driveType = 2;
    // Index 1 to 34 as in the exclusion table; index 0 is unused.
    std::array<int, 35> excludeFlags{};
    DateCriterion dateCriterion;
    long long dirCount = 0;
    long long fileCount = 0;
    std::int32_t foundCount = 0;
    std::string treeFileName;
    int scanMode = 0;
    // The most folders a complete scan lists (0: every folder of the drive).
    long long directoryLimit = 0;
    int safeAreaFromResults = 0;
    int createdYear = 0, createdMonth = 0, createdDay = 0;
    std::string createdText;
    int accessedYear = 0, accessedMonth = 0, accessedDay = 0;
    std::string accessedText;
    int modifiedYear = 0, modifiedMonth = 0, modifiedDay = 0;
    std::string modifiedText;
    std::string idleHint = "... / ...";
    std::string driveInfoPath;
};

} // namespace kelvanor
