// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Drives.h"
#include "platform/Host.h"

#include <optional>
#include <string>
#include <string_view>

// Drive information: the text file C:\KELVANOR\DDRIVE.XLT that WSPACE.EXE
// shows, and the hand-over file that tells the disk tools which drive the
// main window has selected.

namespace kelvanor {

// The lines of DDRIVE.XLT for the four counts of a free-space query, each
// ended by CR LF, followed by one more CR LF:
//   1 the picture of the drive kind (C:\KELVANOR\HREMO.BMP, HDISK.BMP or
//     HCDRO.BMP; no line at all for kind 0 or an unknown kind)
//   2 the size, "<totalKb> Kb" below 3 Mb (rounded), else "<totalMb> Mb"
//   3 free bytes F          4 used bytes B - F
//   5 free size in the unit 6 used size in the unit
//   7 free share in percent 8 used share in percent
//   9 "Drive - ( <letter> )"
// Kb, Mb and percentages are rounded to the nearest whole number, a half going
// to the even neighbour, so the two shares always add up to 100. A drive of
// size 0 has no share: lines 7 and 8 are left out.
std::string DriveInfoText(const platform::FreeSpace& space, char driveLetter,
                          platform::DriveKind driveKind);

// Queries the free space of the drive; when it does not answer returns 0 and
// touches no file. Otherwise deletes and writes anew the file at
// `driveInfoPath` (a drive-letter path) with DriveInfoText and returns 1, also
// when the file could not be written.
int WriteDriveInfo(const platform::Host& host, std::string_view driveInfoPath, char driveLetter,
                   platform::DriveKind driveKind);

// The disk tools (C:\WINDOWS\scandskw.exe, C:\WINDOWS\defrag.exe) are started
// by path without arguments; the drive they report on is handed over in
// C:\KELVANOR\DTOOL.XLT, written just before the tool starts. Two lines, each
// ended by CR LF:
//   1 the drive root as the program names it, "D:\"
//   2 the host directory of that root with its links resolved ("/home/ann"),
//     empty when the drive does not answer; for tools that know nothing of
//     the drive table
inline constexpr std::string_view kDiskToolDriveFile = "C:\\KELVANOR\\DTOOL.XLT";

// Writes the hand-over file for the drive. Returns 0 or an errno.
int WriteDiskToolDrive(const platform::Host& host, char driveLetter);

// The drive letter of the hand-over file (upper case); nothing when the file
// is missing or its first line is not a drive root.
std::optional<char> ReadDiskToolDrive(const platform::Host& host);

} // namespace kelvanor
