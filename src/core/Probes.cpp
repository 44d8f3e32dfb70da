// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Probes.h"

#include "core/InstallLayout.h"
#include "platform/Clock.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/RunKey.h"
#include "platform/TextFile.h"

#include <iterator>

namespace kelvanor {

namespace {

// The kind text of each drive kind, with its trailing blank (index = kind).
constexpr std::string_view kDriveKindTexts[] = {
    "Error : Unknown drive ",   // 0
    "Error : Removable drive ", // 1
    "Error : Fixed drive ",     // 2
    "Error : Remote drive ",    // 3
    "Error : Cd-Rom drive ",    // 4
    "Error : RamDisk drive ",   // 5
};

// Time the drive error file is given before its notice program reads it.
constexpr int kDriveErrorDelayMs = 100;

} // namespace

int ProbeFile(const platform::Host& host, std::string_view path) {
    return platform::FindFirstPlainFile(host, path);
}

int ProbeFreeSpace(const platform::Host& host, char driveLetter) {
    // Only whether the drive answers counts, not the counts it gives.
    return platform::QueryFreeSpace(host, driveLetter).has_value() ? 1 : 0;
}

int ReadRunValue(const platform::Host& host, std::string_view valueName) {
    if (platform::OpenRunKey(host) != 0) {
        return 0;
    }
    return platform::RunValueExists(host, valueName) ? 1 : 0;
}

void StartNotice(const platform::Host& host, std::string_view program) {
    // A missing notice program is passed over in silence.
    platform::StartProgram(host, program);
}

int ShowErrorNotice(const platform::Host& host, int status) {
    if (status >= 1 && status < static_cast<int>(std::size(layout::kStatusNotices))) {
        StartNotice(host, layout::kStatusNotices[status]);
    }
    return 0;
}

void ShowFailureNotice(const platform::Host& host, const platform::Outcome& outcome) {
    if (!outcome.ok()) {
        ShowErrorNotice(host, platform::ProbeStatusFromErrno(outcome.error()));
    }
}

std::string DriveErrorText(platform::DriveKind driveKind, char driveLetter) {
    const int driveType = static_cast<int>(driveKind);
    std::string text;
    if (driveType >= 0 && driveType < static_cast<int>(std::size(kDriveKindTexts))) {
        text = kDriveKindTexts[driveType];
    }
    text += "( ";
    text += driveLetter;
    text += " ) ";
    text += "- unable to process -";
    return text;
}

void ReportDriveError(const platform::Host& host, char driveLetter, platform::DriveKind driveKind) {
    std::string bytes = DriveErrorText(driveKind, driveLetter);
    bytes += "\r\n\r\n";
    // The file is made anew; when it cannot be written the notice still runs.
    platform::DeleteFile(host, layout::kDriveErrorFile);
    platform::WriteFileBytes(host, layout::kDriveErrorFile, bytes);
    platform::SleepMilliseconds(kDriveErrorDelayMs);
    StartNotice(host, layout::kDriveErrorNotice);
}

} // namespace kelvanor
