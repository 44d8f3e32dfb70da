// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The contents of C:\KELVANOR\DDRIVE.XLT as the drive space viewer reads
// them: the lines ZR Kelvanor writes for the selected drive (picture, size,
// free and used bytes, free and used size in the unit, shares, drive line).

namespace kelvanor::wspace {

struct DriveSpace {
    std::string picture;    // C:\KELVANOR\HDISK.BMP, ...; "" for a drive of unknown kind
    std::uint64_t size = 0; // the size in the unit, as line 2 gives it
    std::string unit;       // "Kb" or "Mb"
    std::uint64_t freeBytes = 0;
    std::uint64_t usedBytes = 0;
    std::uint64_t freeInUnit = 0;
    std::uint64_t usedInUnit = 0;
    // The shares in percent; missing for a drive of size 0.
    std::optional<int> freePercent;
    std::optional<int> usedPercent;
    char driveLetter = 0;  // from "Drive - ( C )"
    std::string driveLine; // the line itself
};

// Reads the bytes of the file. Returns the drive's space, or sets `problem`
// to a sentence saying what is wrong with the file and returns nothing.
std::optional<DriveSpace> ParseDriveSpace(std::string_view bytes, std::string& problem);

} // namespace kelvanor::wspace
