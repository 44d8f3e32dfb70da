// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DiskReport.h"

#include <string>
#include <utility>
#include <vector>

// What the disk checker and the defragmenter say, as plain text: built from
// the platform's reports so the wording can be checked without a window.

namespace kelvanor::disktools {

// "252.0 GB (270,582,939,648 bytes)"; below 1 KB only the bytes.
std::string SizeText(std::uint64_t bytes);

// "252.0 GB"; below 1 KB "512 bytes".
std::string ShortSizeText(std::uint64_t bytes);

// "Fixed disk", "Removable disk", ... for a drive kind 0 to 5.
std::string DriveKindText(platform::DriveKind kind);

// The disk checker's rows: caption and value, in the order shown.
std::vector<std::pair<std::string, std::string>>
CheckRows(const platform::FileSystemReport& report);

// The disk checker's closing sentence: what it did and did not do.
std::string CheckVerdict(const platform::FileSystemReport& report);

// One sentence on a fragmentation sample: how many of the files lie in one
// piece, how many are split and into how many pieces at most, and for how
// many the file system keeps no extent map.
std::string FragmentationSummary(const platform::FragmentationSample& sample);

// Why Linux file systems need no defragmenting, and that nothing was changed.
std::string DefragAdvice();

} // namespace kelvanor::disktools
