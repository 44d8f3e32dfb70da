// SPDX-License-Identifier: GPL-3.0-or-later
#include "filters/FilterEntries.h"

namespace kelvanor {

// Builds changed filter lines and display text purely from strings, without touching the
// configuration file.
std::string FilterEntryWithStatus(std::string_view entry, char status) {
    constexpr std::size_t kStatusAt = 9;
    std::string result(entry.substr(0, kStatusAt));
    result += status;
    // With 'A', "123456789Dxy" becomes "123456789Axy"; an entry of ten characters or fewer has no
    // tail to add.
    if (entry.size() > kStatusAt + 1) {
        result += entry.substr(kStatusAt + 1);
    }
    return result;
}

std::string FilterDisplayText(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return "NOT FOUND ! ...";
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace kelvanor
