// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/DriveInfo.h"

#include "core/InstallLayout.h"
#include "platform/DiskReport.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"

#include <cstdint>

namespace kelvanor {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr std::string_view kLineEnd = "\r\n";

// Below this many Mb (rounded) the size is given in Kb.
constexpr std::uint64_t kMbThreshold = 3;

// numerator / denominator rounded to the nearest whole number, a half going
// to the even neighbour. Exact for every count a drive can give, where a
// floating-point quotient could turn a half into a little more or less.
std::uint64_t RoundHalfEven(Wide numerator, Wide denominator) {
    Wide quotient = numerator / denominator;
    Wide twiceRemainder = 2 * (numerator % denominator);
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 != 0)) {
        ++quotient;
    }
    return static_cast<std::uint64_t>(quotient);
}

std::string_view PictureLine(platform::DriveKind driveKind) {
    switch (driveKind) {
    case platform::DriveKind::Removable:
        return layout::kRemovablePicture;
    case platform::DriveKind::Fixed:
    case platform::DriveKind::Remote:
    case platform::DriveKind::RamDisk:
        return layout::kDiskPicture;
    case platform::DriveKind::CdRom:
        return layout::kCdRomPicture;
    case platform::DriveKind::Unknown:
        break;
    }
    return {};
}

void AddLine(std::string& text, std::string_view line) {
    text += line;
    text += kLineEnd;
}

} // namespace

std::string DriveInfoText(const platform::FreeSpace& space, char driveLetter,
                          platform::DriveKind driveKind) {
    const Wide cluster = Wide(space.sectorsPerCluster) * space.bytesPerSector;
    const Wide size = cluster * space.totalClusters; // B
    const Wide free = cluster * space.freeClusters;  // F
    const std::uint64_t totalKb = RoundHalfEven(size, 1024);
    const std::uint64_t freeKb = RoundHalfEven(free, 1024);
    const std::uint64_t totalMb = RoundHalfEven(size, 1024 * 1024);
    const std::uint64_t freeMb = RoundHalfEven(free, 1024 * 1024);
    const bool inKb = totalMb < kMbThreshold;

    std::string text;
    if (std::string_view picture = PictureLine(driveKind); !picture.empty()) {
        AddLine(text, picture);
    }
    AddLine(text, inKb ? std::to_string(totalKb) + " Kb" : std::to_string(totalMb) + " Mb");
    AddLine(text, std::to_string(static_cast<std::uint64_t>(free)));
    // A drive that reports more free than total space shows no negative use.
    AddLine(text, std::to_string(static_cast<std::uint64_t>(size > free ? size - free : 0)));
    const std::uint64_t freeInUnit = inKb ? freeKb : freeMb;
    const std::uint64_t totalInUnit = inKb ? totalKb : totalMb;
    AddLine(text, std::to_string(freeInUnit));
    AddLine(text, std::to_string(totalInUnit > freeInUnit ? totalInUnit - freeInUnit : 0));
    if (size != 0) {
        // The used share, 100 minus F / B x 100 rounded, is 100 minus the
        // rounded free share: a half goes to the even neighbour on both
        // sides, which lie on opposite sides of the half.
        const std::uint64_t freePercent = RoundHalfEven(free * 100, size);
        AddLine(text, std::to_string(freePercent));
        AddLine(text, std::to_string(freePercent <= 100 ? 100 - freePercent : 0));
    }
    std::string driveLine = "Drive - ( ";
    driveLine += driveLetter;
    driveLine += " )";
    AddLine(text, driveLine);
    text += kLineEnd;
    return text;
}

int WriteDriveInfo(const platform::Host& host, std::string_view driveInfoPath, char driveLetter,
                   platform::DriveKind driveKind) {
    const std::optional<platform::FreeSpace> space = platform::QueryFreeSpace(host, driveLetter);
    if (!space) {
        return 0;
    }
    const std::string text = DriveInfoText(*space, driveLetter, driveKind);
    // Made anew: a file that cannot be written leaves none rather than the
    // figures of another drive.
    platform::DeleteFile(host, driveInfoPath);
    platform::WriteFileBytes(host, driveInfoPath, text);
    return 1;
}

int WriteDiskToolDrive(const platform::Host& host, char driveLetter) {
    driveLetter = platform::DriveLetterOf(driveLetter);
    std::string text;
    text += driveLetter;
    text += ":\\";
    text += kLineEnd;
    AddLine(text, platform::DriveRootDirectory(host, driveLetter));
    platform::DeleteFile(host, kDiskToolDriveFile);
    return platform::WriteFileBytes(host, kDiskToolDriveFile, text);
}

std::optional<char> ReadDiskToolDrive(const platform::Host& host) {
    platform::LineReader reader(host, kDiskToolDriveFile);
    std::string_view line;
    if (!reader.Next(line) || line.size() != 3 || line.substr(1) != ":\\") {
        return std::nullopt;
    }
    const char letter = platform::DriveLetterOf(line[0]);
    if (letter < 'A' || letter > 'Z') {
        return std::nullopt;
    }
    return letter;
}

} // namespace kelvanor
