// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/InstallLayout.h"
#include "platform/Drives.h"

#include <array>
#include <cstdint>
#include <string>

namespace kelvanor {

// Which of a file's dates the age criterion reads, in the order of its box.
enum class DateKind { Created, Accessed, Modified };

// How the age criterion compares a file's age with its days, in the order of
// its box: less than, exactly, more than.
enum class Comparison { Less, Equal, More };

// The "Include files ..." age criterion.
struct DateCriterion {
    bool enabled = false;
    DateKind dateKind = DateKind::Created;
    Comparison comparison = Comparison::Less;
    int days = 0; // 0 to 360
};

// A fast scan lists the drive from its saved tree; a complete scan walks it.
enum class ScanMode { Fast, Complete };

// The main window's values that every window of the program reads and writes.
// Owned by the main window for the whole run and handed by reference.
struct SharedState {
    std::string iniPath = std::string(layout::kIniPath);
    std::string windowsDir;
    std::string installFlag;
    std::string scandiskPath;
    std::string defragPath;
    char driveLetter = 'C';
    platform::DriveKind driveKind = platform::DriveKind::Fixed;
    // True excludes that type: index 1 to 34 as in the exclusion table; index
    // 0 is unused.
    std::array<bool, 35> excludeFlags{};
    DateCriterion dateCriterion;
    long long dirCount = 0;
    long long fileCount = 0;
    std::int32_t foundCount = 0;
    std::string treeFileName;
    ScanMode scanMode = ScanMode::Fast;
    // The most folders a complete scan lists (0: every folder of the drive).
    long long directoryLimit = 0;
    std::string idleHint = "... / ...";
    std::string driveInfoPath;
};

} // namespace kelvanor
