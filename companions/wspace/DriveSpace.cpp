// SPDX-License-Identifier: GPL-3.0-or-later
#include "wspace/DriveSpace.h"

#include <charconv>
#include <vector>

namespace kelvanor::wspace {

namespace {

// Lines end at CR LF, a lone CR or a lone LF; the empty lines at the end
// (the file closes with one more line end) are dropped.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
    // The returned lines are views into `bytes`, so its buffer must outlive them.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            lines.push_back(bytes.substr(start, i - start));
            // CR LF counts as one line end: "A\r\nB" gives "A" and "B". Without the skip the LF
            // would add an empty line between them and upset the line count that ParseDriveSpace
            // checks.
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // Keeps a last line that has no line end.
    if (start < bytes.size()) {
        lines.push_back(bytes.substr(start));
    }
    // Only empty lines at the end go; one in the middle stays and counts as a line.
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// Takes digits only, so a sign, a blank or an empty text gives nullopt, as does a value too large
// for 64 bits, which from_chars reports as an error.
std::optional<std::uint64_t> Number(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Only `text` is folded to upper case, so `suffix` must be passed in upper case.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    text = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

// "Drive - ( C )" -> 'C'.
std::optional<char> DriveOfLine(std::string_view line) {
    constexpr std::string_view kHead = "Drive - ( ";
    constexpr std::string_view kTail = " )";
    // The exact length, 10 + 1 + 2 = 13, leaves room for just one character between head and tail.
    if (line.size() != kHead.size() + 1 + kTail.size() || !line.starts_with(kHead) ||
        !line.ends_with(kTail)) {
        return std::nullopt;
    }
    const char letter = line[kHead.size()];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
        return std::nullopt;
    }
    return letter;
}

} // namespace

// Reads the lines in order with `at` as the cursor. `problem` is written only when the result is
// nullopt.
std::optional<DriveSpace> ParseDriveSpace(std::string_view bytes, std::string& problem) {
    std::vector<std::string_view> lines = SplitLines(bytes);
    if (lines.empty()) {
        problem = "The file is empty.";
        return std::nullopt;
    }
    DriveSpace space;
    std::size_t at = 0;
    if (EndsWithNoCase(lines[0], ".BMP")) {
        space.picture = std::string(lines[0]);
        ++at;
    }
    // Size line, four numbers, perhaps two shares, and the drive line.
    const std::size_t rest = lines.size() - at;
    // Without shares 1 + 4 + 1 = 6 lines remain, with them 8. The unchecked `lines[at]` accesses
    // below rely on this test.
    if (rest != 6 && rest != 8) {
        problem = "The file has " + std::to_string(lines.size()) +
                  " lines; the drive information has 8 to 9 lines, or 6 to 7 for a drive of "
                  "size 0.";
        return std::nullopt;
    }
    const std::string_view sizeLine = lines[at];
    const std::size_t blank = sizeLine.find(' ');
    const std::string_view unit =
        blank == std::string_view::npos ? std::string_view() : sizeLine.substr(blank + 1);
    // With no blank in the line, substr takes all of it as the number, and the empty unit then
    // fails the test below.
    const auto size = Number(sizeLine.substr(0, blank));
    if (!size || (unit != "Kb" && unit != "Mb")) {
        problem =
            "The size line \"" + std::string(sizeLine) + "\" is not a number followed by Kb or Mb.";
        return std::nullopt;
    }
    space.size = *size;
    space.unit = std::string(unit);

    // The order here is the order of the lines in the file.
    std::uint64_t* const counts[] = {&space.freeBytes, &space.usedBytes, &space.freeInUnit,
                                     &space.usedInUnit};
    for (std::uint64_t* count : counts) {
        ++at;
        const auto value = Number(lines[at]);
        if (!value) {
            problem = "Line " + std::to_string(at + 1) + " \"" + std::string(lines[at]) +
                      "\" is not a whole number.";
            return std::nullopt;
        }
        *count = *value;
    }
    if (rest == 8) {
        // `at` still stands on the fourth count, so the shares are the next two lines.
        const auto freePercent = Number(lines[at + 1]);
        const auto usedPercent = Number(lines[at + 2]);
        // Limiting each share to 100 first keeps the unsigned sum from wrapping:
        // 18446744073709551615 + 101 would also give 100.
        if (!freePercent || !usedPercent || *freePercent > 100 || *usedPercent > 100 ||
            *freePercent + *usedPercent != 100) {
            problem = "The shares \"" + std::string(lines[at + 1]) + "\" and \"" +
                      std::string(lines[at + 2]) + "\" are not two percentages adding up to 100.";
            return std::nullopt;
        }
        space.freePercent = static_cast<int>(*freePercent);
        space.usedPercent = static_cast<int>(*usedPercent);
        at += 2;
    }
    // With picture and shares `at` is now 1 + 4 + 2 + 1 = 8, the last of nine lines.
    ++at;
    const auto letter = DriveOfLine(lines[at]);
    if (!letter) {
        problem = "The last line \"" + std::string(lines[at]) + "\" does not name a drive.";
        return std::nullopt;
    }
    // The letter keeps the case it has in the file.
    space.driveLetter = *letter;
    space.driveLine = std::string(lines[at]);
    return space;
}

} // namespace kelvanor::wspace
