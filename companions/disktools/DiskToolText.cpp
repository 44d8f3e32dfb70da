// SPDX-License-Identifier: GPL-3.0-or-later
#include "disktools/DiskToolText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelvanor::disktools {

namespace {

// Turns the figures of a file system report and a fragmentation sample into English text for
// display. Grouped and Plural form the numbers, ShortSizeText and SizeText build sizes from them,
// and CheckRows, CheckVerdict and FragmentationSummary put these into rows and sentences. The
// functions share no state and read nothing but their arguments, so they can be called in any
// order.
std::string Grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Commas go in from the right, so the positions still to come don't shift: 1234567 becomes
    // 1234,567 and then 1,234,567. The position is signed because for fewer than three digits it
    // starts below zero, where an unsigned one would wrap round.
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    }
    return digits;
}

// Only a count of exactly 1 takes the singular, so zero gives "0 bytes".
std::string Plural(std::uint64_t count, const char* one, const char* many) {
    return Grouped(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string ShortSizeText(std::uint64_t bytes) {
    constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024) {
        return Plural(bytes, "byte", "bytes");
    }
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // Divides until the value is below 1024, so 1536 bytes give "1.5 KB". The first division is
    // done above, which is why the units start at KB. The largest 64-bit count is about 16 EB,
    // within the table.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", value);
    return std::string(number) + " " + kUnits[unit];
}

// Adds the exact count to the rounded one: 1536 gives "1.5 KB (1,536 bytes)". Below 1024 the short
// text is already exact and stands alone.
std::string SizeText(std::uint64_t bytes) {
    if (bytes < 1024) {
        return ShortSizeText(bytes);
    }
    return ShortSizeText(bytes) + " (" + Grouped(bytes) + " bytes)";
}

std::string DriveKindText(platform::DriveKind kind) {
    switch (kind) {
    case platform::DriveKind::Removable:
        return "Removable disk";
    case platform::DriveKind::Fixed:
        return "Fixed disk";
    case platform::DriveKind::Remote:
        return "Network drive";
    case platform::DriveKind::CdRom:
        return "CD-ROM";
    case platform::DriveKind::RamDisk:
        return "RAM disk";
    // Leaves the switch for the shared return below, which also answers for a value outside the
    // enumerators.
    case platform::DriveKind::Unknown:
        break;
    }
    return "Unknown";
}

// Builds pairs of name and value in a fixed order. Missing texts show as "unknown", while the rows
// for label, reserved space and file counts are left out when there is nothing to tell.
std::vector<std::pair<std::string, std::string>>
CheckRows(const platform::FileSystemReport& report) {
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back("Folder", report.rootDirectory);
    rows.emplace_back("Kind of drive", DriveKindText(report.driveKind));
    rows.emplace_back("File system", report.fsType.empty() ? "unknown" : report.fsType);
    rows.emplace_back("Device", report.source.empty() ? "unknown" : report.source);
    if (!report.label.empty()) {
        rows.emplace_back("Label", report.label);
    }
    rows.emplace_back("Mounted at", report.mountPoint.empty() ? "unknown" : report.mountPoint);
    rows.emplace_back("Access", report.readOnly ? "Read-only" : "Read and write");
    rows.emplace_back("Size", SizeText(report.totalBytes));
    rows.emplace_back("Free space", SizeText(report.availableBytes));
    // Used space is counted from freeBytes, but the row above shows availableBytes. With a size of
    // 100 GB, 30 GB free and 25 GB available, the rows show 25 free, 70 used and 5 reserved, which
    // add up to the size. The comparison keeps the unsigned subtraction from wrapping.
    const std::uint64_t used =
        report.totalBytes > report.freeBytes ? report.totalBytes - report.freeBytes : 0;
    rows.emplace_back("Used space", SizeText(used));
    if (report.freeBytes > report.availableBytes) {
        rows.emplace_back("Reserved", SizeText(report.freeBytes - report.availableBytes) +
                                          " kept back for the system");
    }
    // A total of zero means there is no limit to report, so the row is dropped.
    if (report.totalInodes != 0) {
        rows.emplace_back("Files and folders", Grouped(report.totalInodes - report.freeInodes) +
                                                   " of at most " + Grouped(report.totalInodes));
    }
    rows.emplace_back("Block size", Plural(report.blockSize, "byte", "bytes"));
    return rows;
}

std::string CheckVerdict(const platform::FileSystemReport& report) {
    std::string text = "The drive answers and its file system is mounted";
    text += report.readOnly ? " read-only." : " for reading and writing.";
    text += " A mounted file system is never checked or repaired while in use: nothing was "
            "written. To check it, unmount it and run fsck";
    // Only a source under /dev/ is named as something to run fsck on. For other sources the
    // sentence goes on without a name.
    if (!report.source.empty() && report.source.starts_with("/dev/")) {
        text += " on " + report.source;
    }
    text += " (or use your desktop's disk utility).";
    return text;
}

// Sorts each file into one of three counts that add up to the sample's size. Files with 1, 1, 4
// and 9 extents and one with an error give 2 in one piece, 2 split into up to 9 pieces and 1
// unknown.
std::string FragmentationSummary(const platform::FragmentationSample& sample) {
    std::uint64_t whole = 0;
    std::uint64_t split = 0;
    std::uint64_t unknown = 0;
    std::uint32_t most = 0;
    for (const platform::FileFragments& file : sample.files) {
        if (file.error != 0) {
            ++unknown;
        } else if (file.extents <= 1) {
            ++whole;
        } else {
            ++split;
            most = std::max(most, file.extents);
        }
    }
    if (sample.files.empty()) {
        return "The drive holds no files to look at.";
    }
    std::string text = "Of the " + Plural(sample.files.size(), "largest file", "largest files") +
                       " (among " + Plural(sample.filesSeen, "file", "files") +
                       (sample.cut ? " looked at; the drive holds more" : "") + "), ";
    text += Grouped(whole) + (whole == 1 ? " lies" : " lie") + " in one piece";
    if (split != 0) {
        // With a single split file, most is that file's own count, so "up to" is left out.
        text += " and " + Grouped(split) + (split == 1 ? " is" : " are") + " split into " +
                (split == 1 ? Grouped(most) + " pieces" : "up to " + Grouped(most) + " pieces");
    }
    text += ".";
    if (unknown != 0) {
        text += " For " + Plural(unknown, "file", "files") +
                " the file system keeps no map of pieces, or the file could not be read.";
    }
    return text;
}

// Takes no sample, so its wording has to fit whatever FragmentationSummary reports.
std::string DefragAdvice() {
    return "Linux file systems place each file in as few pieces as they can and need no "
           "defragmenting: a large file in a few pieces reads as fast as one in a single piece. "
           "Nothing was moved or written.";
}

} // namespace kelvanor::disktools
