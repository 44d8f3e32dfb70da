// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Drives.h"
#include "platform/Host.h"
#include "platform/Outcome.h"

#include <string>
#include <string_view>

namespace kelvanor {

// Is there an ordinary file (not a directory, not hidden) at the path? 0 yes,
// 1 no, 2 to 12 the class of a failed lookup. `*` and `?` may stand in the
// last component.
int ProbeFile(const platform::Host& host, std::string_view path);

// 1 when the drive answers a free-space query, else 0.
int ProbeFreeSpace(const platform::Host& host, char driveLetter);

// 1 when the Run key holds a value of that name, else 0 (also when the key
// cannot be opened with all access rights).
int ReadRunValue(const platform::Host& host, std::string_view valueName);

// Starts a notice program by its path; a program that cannot be started is
// passed over.
void StartNotice(const platform::Host& host, std::string_view program);

// The probe status of a full disk.
inline constexpr int kDiskFullStatus = 6;

// Starts the notice program of a probe status 1 to 12; any other status starts
// nothing. Always returns 0.
int ShowErrorNotice(const platform::Host& host, int status);

// Starts the notice of a failure: that of its errno's probe status (the
// disk-full notice for ENOSPC); nothing for an outcome that is done.
void ShowFailureNotice(const platform::Host& host, const platform::Outcome& outcome);

// "Error : Fixed drive ( C ) - unable to process -" and its kin.
std::string DriveErrorText(platform::DriveKind driveKind, char driveLetter);

// Writes C:\KELVANOR\DVERR.XLT with the drive error text and an empty line,
// waits 100 ms and starts ERR72.EXE.
void ReportDriveError(const platform::Host& host, char driveLetter, platform::DriveKind driveKind);

} // namespace kelvanor
