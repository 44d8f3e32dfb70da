// SPDX-License-Identifier: GPL-3.0-or-later
#include "notice/NoticeTexts.h"

#include "core/InstallLayout.h"
#include "platform/TextFile.h"

#include <array>
#include <iterator>

namespace kelvanor::notice {

namespace {

using enum NoticeIcon;

// The messages, in the order of the install layout's notice names. Each says
// what went wrong and what the user can do about it.
constexpr std::array<NoticeEntry, 19> kNotices = {{
    {"ERR20.EXE", Warning,
     "The configuration file C:\\KELVANOR\\KELVANOR.INI is missing.\n\n"
     "ZR Kelvanor keeps its filters and its settings in this file and cannot work "
     "without it.\n\n"
     "Restore the file from a backup, or run the setup program (kelvanor-setup) again: "
     "it writes a new configuration file with the initial filters."},
    {"ERR26.EXE", Warning,
     "The disk is not ready.\n\n"
     "There is no disk or medium in the drive, or the drive has not finished starting.\n\n"
     "Insert the disk or medium, wait a moment, and try again."},
    {"ERR27.EXE", Warning,
     "Path not found.\n\n"
     "A folder on the way to the file does not exist: it was moved, renamed or deleted, "
     "or the drive is a link to a volume that is not mounted.\n\n"
     "Check that the folder exists (mount the volume if needed) and try again."},
    {"ERR28.EXE", Warning,
     "Device unavailable.\n\n"
     "The drive or device that holds the file cannot be reached.\n\n"
     "If it is a removable disk or a network drive, connect it or mount the volume, "
     "then try again."},
    {"ERR29.EXE", Warning,
     "An unexpected file error occurred.\n\n"
     "A file could not be looked up, for a reason ZR Kelvanor cannot name more "
     "precisely (for example missing access rights or a damaged folder).\n\n"
     "Check that the file and its folder can be read, then try again."},
    {"ERR32.EXE", Warning,
     "File not found.\n\n"
     "The file that ZR Kelvanor was asked to use or start does not exist. It may have "
     "been deleted or moved, or a tool that ZR Kelvanor relies on (such as a disk tool "
     "in the Windows directory) is not installed.\n\n"
     "Check the file, or install ZR Kelvanor again."},
    {"ERR33.EXE", Warning,
     "Input/output error.\n\n"
     "The drive reported a read or write error. The disk or medium may be damaged, or it "
     "was removed while it was in use.\n\n"
     "Check the disk with a disk checking tool, then try again."},
    {"ERR34.EXE", Warning,
     "The disk is full.\n\n"
     "There is no room left on the drive to write the file.\n\n"
     "Free some space (for example by cleaning files with ZR Kelvanor or by emptying "
     "the Safe Area) and try again."},
    {"ERR35.EXE", Warning,
     "Bad file name.\n\n"
     "A file name or path is not valid on this drive, or it is too long.\n\n"
     "Give the file or folder a shorter name without unusual characters, "
     "then try again."},
    {"ERR36.EXE", Warning,
     "Bad file name or number.\n\n"
     "The file could not be used under the name it was given.\n\n"
     "Close other programs that may be using it, check its name, and try again."},
    {"ERR37.EXE", Warning,
     "Bad file mode.\n\n"
     "The file could not be opened the way ZR Kelvanor needed: it may be read-only, or "
     "a folder stands where a file was expected.\n\n"
     "Check the file and its permissions, then try again."},
    {"ERR40.EXE", Warning,
     "File already open.\n\n"
     "The file is in use by another program or locked by it.\n\n"
     "Close the program that uses the file and try again."},
    {"ERR41.EXE", Warning,
     "Input past end of file.\n\n"
     "A file ended before everything expected had been read; it may be incomplete or "
     "damaged.\n\n"
     "If it is one of ZR Kelvanor's work files, run a complete scan of the drive again."},
    {"err47.exe", Warning,
     "The configuration file C:\\KELVANOR\\KELVANOR.INI holds no WINDIR95= line.\n\n"
     "This line names the Windows directory (normally WINDIR95=C:\\WINDOWS), where ZR "
     "Kelvanor finds the disk tools and the browser cache. ZR Kelvanor cannot start "
     "without it.\n\n"
     "Add the line WINDIR95=C:\\WINDOWS to the file with a text editor, or restore the "
     "file from a backup."},
    {"err70.exe", Information,
     "The configuration file C:\\KELVANOR\\KELVANOR.INI holds no INSTALL= line.\n\n"
     "ZR Kelvanor starts all the same; your filters are not affected.\n\n"
     "To stop this notice, add the line INSTALL=X to the file with a text editor."},
    // The drive error line of C:\KELVANOR\DVERR.XLT goes after the first paragraph.
    {"ERR72.EXE", Warning,
     "A drive does not answer.\n\n"
     "ZR Kelvanor could not read the size and the free space of the drive, so it cannot "
     "scan it or show its space.\n\n"
     "If it is a removable disk or a CD-ROM, insert it; if the drive is a link to a "
     "volume, mount the volume or plug the device in. Then select the drive again."},
    {"ERR73.EXE", Warning,
     "The saved tree of this drive is missing or cannot be read.\n\n"
     "A fast drive scan reuses the list of folders saved by the last complete scan of the "
     "drive, and that list is not there.\n\n"
     "Choose \"Complete Drive Scan\" instead: it reads the whole drive again and saves a "
     "new tree for the next fast scan."},
    {"ERR74.EXE", Warning,
     "The file list could not be built.\n\n"
     "While scanning the drive, ZR Kelvanor could not write or read its file list "
     "C:\\KELVANOR\\SELFIL.XLT.\n\n"
     "Check that drive C: has free space and that the folder C:\\KELVANOR can be "
     "written, then start the scan again."},
    {"ERR75.EXE", Information,
     "The Safe Area is empty.\n\n"
     "There are no saved files to restore or delete.\n\n"
     "Files go into the Safe Area when you choose \"Save then clean\" or press the \"+\" "
     "key in the results window."},
}};

// Every notice name of the install layout has its row, in the same order.
static_assert(std::size(layout::kNoticeNames) == kNotices.size());
// Runs at compile time and stops the build at the first row whose name differs from the layout's
// name at the same index. The comparison is exact, including letter case: "ERR47.EXE" here against
// "err47.exe" there would fail, although NameMatches treats the two as equal. A new notice
// therefore needs its row at the same position as its layout name.
static_assert([] {
    for (std::size_t i = 0; i < kNotices.size(); ++i) {
        if (kNotices[i].name != layout::kNoticeNames[i]) {
            return false;
        }
    }
    return true;
}());

// Compared exactly with the table's own name, not with the name the program was started under, so
// it has to be spelled as in the row. A start as "err72" still finds that row and gets the drive
// line.
constexpr std::string_view kDriveErrorName = "ERR72.EXE";

// Kept outside the table because it belongs to no installed name; NoticeFor falls back to it after
// the last row.
constexpr std::string_view kUnknownMessage =
    "ZR Kelvanor met a problem it cannot describe.\n\n"
    "This notice program was started under a name it does not know.\n\n"
    "If the problem comes back, install ZR Kelvanor again.";

// Changes the ASCII letters a to z only and does not depend on the locale: 'r' (114) becomes 114 -
// 97 + 65 = 82, 'R'. Digits, the dot and bytes above 127 come back unchanged.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The lengths are compared first, which also keeps b[i] within range, since the loop counts by the
// size of a. Two empty names are equal.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) {
            return false;
        }
    }
    return true;
}

// A table name matches the program name with or without its ".EXE".
bool NameMatches(std::string_view tableName, std::string_view programName) {
    constexpr std::string_view kExtension = ".EXE";
    // The stem is cut by length, without looking at the characters, so each table name has to end
    // in a four-character extension. "ERR20.EXE" has 9 characters, and 9 - 4 = 5 leaves "ERR20".
    std::string_view stem = tableName.substr(0, tableName.size() - kExtension.size());
    // Either the whole name or the whole stem has to match: "err20.exe" and "Err20" both find
    // "ERR20.EXE", while "ERR2" and "ERR20.EX" do not.
    return SameName(tableName, programName) || SameName(stem, programName);
}

// The first line of the drive error file, which the disk cleaner writes just
// before it starts ERR72.EXE; "" when there is none.
std::string ReadDriveErrorLine(const platform::Host& host) {
    platform::LineReader reader(host, layout::kDriveErrorFile);
    std::string_view line;
    // A reader that yields no line gives "", the same result as an empty first line, so
    // DriveErrorMessage needs a single test for both.
    if (!reader.Next(line)) {
        return {};
    }
    // Copied into a string of its own, so that the result does not depend on the reader, which
    // ends with this function.
    return std::string(line);
}

// The drive error message with the line of the drive error file after its
// first paragraph; without that line it stays a general message.
std::string DriveErrorMessage(std::string_view general, const platform::Host& host) {
    std::string message(general);
    std::string line = ReadDriveErrorLine(host);
    // Finds the end of the first paragraph, so the message in the table has to keep its blank line
    // there; without one the drive line is left out.
    std::size_t paragraph = message.find("\n\n");
    if (!line.empty() && paragraph != std::string::npos) {
        // Inserting two characters further on puts the line behind the blank line, and its own
        // "\n\n" separates it from what follows. "A drive does not answer." has 24 characters, so
        // the break is found at 24 and the line goes in at 26, before the second paragraph.
        message.insert(paragraph + 2, line + "\n\n");
    }
    return message;
}

} // namespace

// The span refers to the constant table itself, which lasts as long as the program, so callers may
// keep it.
std::span<const NoticeEntry> NoticeTable() {
    return kNotices;
}

// The result is a view into programPath and is valid only as long as the characters behind that
// path. Only '/' separates components; a path without one comes back whole, and a path ending in
// '/' gives an empty name.
std::string_view ProgramBaseName(std::string_view programPath) {
    std::size_t slash = programPath.find_last_of('/');
    return slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
}

// Expects the bare name, as ProgramBaseName returns it: names are compared whole, so a path with
// folders would match no row. Rows are tried in table order and the first match wins. The host is
// used for the drive error row alone; the other notices read no file.
Notice NoticeFor(std::string_view programName, const platform::Host& host) {
    for (const NoticeEntry& entry : kNotices) {
        if (NameMatches(entry.name, programName)) {
            std::string message = entry.name == kDriveErrorName
                                      ? DriveErrorMessage(entry.message, host)
                                      : std::string(entry.message);
            // Title and message are strings of their own, so the caller can change or keep the
            // notice without touching the table.
            return {std::string(kNoticeTitle), std::move(message), entry.icon};
        }
    }
    // Reached for an empty name too, since no row has an empty name or stem.
    return {std::string(kNoticeTitle), std::string(kUnknownMessage), Warning};
}

} // namespace kelvanor::notice
