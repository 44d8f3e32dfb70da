// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

namespace kelvanor {

// Which of a file's dates the age criterion reads, in the order of its box.
enum class DateKind { Created, Accessed, Modified };

// How the age criterion compares a file's age with its days, in the order of
// its box: less than, exactly, more than.
enum class Comparison { Less, Equal, More };

// The file types a scan leaves out while the age criterion is on: true
// excludes that type, index 1 to 34 as in the exclusion table; index 0 is
// unused.
using ExcludeFlags = std::array<bool, 35>;

// The "Include files ..." age criterion.
struct DateCriterion {
    bool enabled = false;
    DateKind dateKind = DateKind::Created;
    Comparison comparison = Comparison::Less;
    int days = 0; // 0 to 360
};

// A fast scan lists the drive from its saved tree; a complete scan walks it.
enum class ScanMode { Fast, Complete };

} // namespace kelvanor
