// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Config.h"

#include "core/Text.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"

#include <cerrno>
#include <cstddef>

namespace kelvanor {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFilterMark = "FILTER";
constexpr std::string_view kActivatedMark = "=A,";
constexpr std::string_view kDeactivatedMark = "=D,";
constexpr std::string_view kInstallKey = "INSTALL=";
constexpr std::string_view kInstallDoneLine = "INSTALL=X";

// Reads every line of the file (line ends CR LF, CR or LF). False when the
// file cannot be opened or read to its end.
bool ReadLines(const platform::Host& host, std::string_view path, std::vector<std::string>& lines) {
    platform::LineReader reader(host, path);
    if (!reader.isOpen()) {
        return false;
    }
    std::string_view line;
    while (reader.Next(line)) {
        lines.emplace_back(line);
    }
    return !reader.failed();
}

void AppendLine(std::string& text, std::string_view line) {
    text += line;
    text += kLineEnd;
}

// A line end inside an entry or value would split its line in two and make a
// second line of whatever follows it (a key such as "WINDIR95=" among them).
bool HoldsLineEnd(std::string_view text) {
    return text.find_first_of(kLineEnd) != std::string_view::npos;
}

bool IsFilterLine(std::string_view line) {
    return ContainsNoCase(line, kFilterMark);
}

// The number in characters 7 and 8 of a filter line: only the digits that
// lead them count; none (or a line shorter than 7 characters) reads as 0.
int FilterNumberOf(std::string_view line) {
    int number = 0;
    for (std::size_t i = 6; i < 8 && i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9') {
            break;
        }
        number = number * 10 + (line[i] - '0');
    }
    return number;
}

// The name "FILTERnn" a line starts with, or "" when it starts with none.
std::string_view LeadingFilterName(std::string_view line) {
    if (line.size() < 8 || !EqualsNoCase(line.substr(0, 6), kFilterMark) || line[6] < '0' ||
        line[6] > '9' || line[7] < '0' || line[7] > '9') {
        return {};
    }
    return line.substr(0, 8);
}

// "FILTERnn" for a number 0 to 99.
std::string FilterName(int number) {
    std::string name(kFilterMark);
    name += static_cast<char>('0' + number / 10);
    name += static_cast<char>('0' + number % 10);
    return name;
}

// Rewrites the file from its lines, each line passed through `transform`
// (which appends the resulting text). A file that cannot be read is left as
// it is: rewriting it would throw away what it holds (EIO).
template <typename Transform>
platform::Outcome RewriteLines(const platform::Host& host, std::string_view path,
                               Transform transform) {
    std::vector<std::string> lines;
    if (!ReadLines(host, path, lines)) {
        return platform::Outcome::Failed(EIO, path);
    }
    std::string text;
    for (const std::string& line : lines) {
        transform(text, line);
    }
    return RewriteConfigFile(host, path, text);
}

} // namespace

std::string ReadConfigText(const platform::Host& host, std::string_view path) {
    std::string text;
    platform::LineReader reader(host, path);
    std::string_view line;
    while (reader.Next(line)) {
        AppendLine(text, line);
    }
    return text;
}

std::string FindIniValue(std::string_view text, std::string_view key) {
    const std::size_t at = FindNoCase(text, key);
    if (at == std::string_view::npos) {
        return "NOT";
    }
    const std::string_view rest = text.substr(at + key.size());
    return std::string(rest.substr(0, rest.find_first_of(kLineEnd)));
}

std::vector<std::string> ReadFilterLines(const platform::Host& host, std::string_view path,
                                         FilterStatus status) {
    std::vector<std::string> kept;
    platform::LineReader reader(host, path);
    std::string_view line;
    while (reader.Next(line)) {
        if (!IsFilterLine(line)) {
            continue;
        }
        if (status == FilterStatus::Activated && !ContainsNoCase(line, kActivatedMark)) {
            continue;
        }
        if (status == FilterStatus::Deactivated && !ContainsNoCase(line, kDeactivatedMark)) {
            continue;
        }
        kept.emplace_back(line);
    }
    return kept;
}

platform::Outcome RewriteConfigFile(const platform::Host& host, std::string_view path,
                                    std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + kLineEnd.size());
    bytes += text;
    bytes += kLineEnd;
    // A configuration file made read-only is left as it is, as a delete of it
    // would fail.
    if (auto entry = platform::QueryEntry(host, path); entry && (entry->attributes & 1) != 0) {
        return platform::Outcome::Failed(EACCES, path);
    }
    // A failed rewrite leaves the old file as it was.
    return platform::Outcome::FromErrno(platform::ReplaceFileAtomically(host, path, bytes), path);
}

platform::Outcome WriteInitialConfiguration(const platform::Host& host, std::string_view path,
                                            std::string_view windowsDir) {
    std::string text;
    AppendLine(text, "[KelvanorEnh]");
    AppendLine(text, kInstallDoneLine);
    text += "WINDIR95=";
    text += windowsDir;
    for (const std::string& filter : InitialFilterLines()) {
        text += kLineEnd;
        text += filter;
    }
    return RewriteConfigFile(host, path, text);
}

void MarkInstallDone(const platform::Host& host, std::string_view path) {
    RewriteLines(host, path, [](std::string& text, const std::string& line) {
        AppendLine(text, ContainsNoCase(line, kInstallKey) ? kInstallDoneLine : line);
    });
}

platform::Outcome ApplyFilterEntries(const platform::Host& host, std::string_view path,
                                     const std::vector<std::string>& entries) {
    return RewriteLines(host, path, [&entries](std::string& text, const std::string& line) {
        std::string_view result = line;
        if (IsFilterLine(line)) {
            // A line that starts with its own name takes only the entry of
            // that name: the name of another filter inside its value (a
            // filter added as "FILTER05") must not hand it filter 05's entry.
            const std::string_view own = LeadingFilterName(line);
            for (const std::string& entry : entries) {
                // An empty entry names no filter and so replaces nothing,
                // nor does one that would not stay one line.
                const std::string_view name = std::string_view(entry).substr(0, 8);
                if (!entry.empty() && !HoldsLineEnd(entry) &&
                    (own.empty() ? ContainsNoCase(line, name) : EqualsNoCase(own, name))) {
                    result = entry;
                    break;
                }
            }
        }
        AppendLine(text, result);
    });
}

void ReplaceFilterLines(const platform::Host& host, std::string_view path,
                        const std::vector<std::string>& entries) {
    std::string block;
    for (const std::string& entry : entries) {
        if (!HoldsLineEnd(entry)) {
            AppendLine(block, entry);
        }
    }
    bool blockWritten = false;
    RewriteLines(host, path, [&](std::string& text, const std::string& line) {
        if (!IsFilterLine(line)) {
            AppendLine(text, line);
        } else if (!blockWritten) {
            text += block;
            blockWritten = true;
        }
    });
}

platform::Outcome RemoveFilterLine(const platform::Host& host, std::string_view path,
                                   std::string_view entry) {
    bool removed = false;
    return RewriteLines(host, path, [entry, &removed](std::string& text, const std::string& line) {
        if (!removed && IsFilterLine(line) && line == entry) {
            removed = true;
            return;
        }
        AppendLine(text, line);
    });
}

void AddFilterLine(const platform::Host& host, std::string_view path, std::string_view value,
                   bool activated) {
    if (value.empty() || HoldsLineEnd(value)) {
        return;
    }
    // The file is read once; its text is the lines joined as ReadConfigText
    // joins them. A file that cannot be read gets nothing added, so it is
    // never replaced by a file holding the new line alone.
    std::vector<std::string> lines;
    if (!ReadLines(host, path, lines)) {
        return;
    }
    std::string text;
    for (const std::string& line : lines) {
        AppendLine(text, line);
    }

    // The lowest number whose "FILTERnn" occurs nowhere in the text.
    int number = 0;
    while (number < 100 && ContainsNoCase(text, FilterName(number))) {
        ++number;
    }
    if (number == 100) {
        return;
    }
    // A value already in the file (in any line, even inside another one) is
    // taken as a filter that is there.
    if (ContainsNoCase(text, value)) {
        return;
    }

    std::string newLine = FilterName(number);
    newLine += activated ? "=A," : "=D,";
    newLine += value;

    // Keep the table in number order: the new line goes before the first
    // filter line with a greater number, else at the very end.
    std::string rebuilt;
    rebuilt.reserve(text.size() + newLine.size() + 2 * kLineEnd.size());
    bool placed = false;
    for (const std::string& line : lines) {
        if (!placed && IsFilterLine(line) && FilterNumberOf(line) > number) {
            AppendLine(rebuilt, newLine);
            placed = true;
        }
        AppendLine(rebuilt, line);
    }
    if (!placed) {
        rebuilt += newLine;
    }
    RewriteConfigFile(host, path, rebuilt);
}

const std::vector<std::string>& InitialFilterLines() {
    // The filter table of the initial configuration, in file order.
    static const std::vector<std::string> filters = {
        "FILTER00=D,*.*",      "FILTER01=A,*.tmp", "FILTER02=A,~*.*",  "FILTER03=D,*.~*",
        "FILTER04=A,empty",    "FILTER05=A,@*.*",  "FILTER06=D,shr",   "FILTER07=A,cache",
        "FILTER08=A,recycled", "FILTER09=D,today", "FILTER10=D,*.old", "FILTER11=D,*.bak",
        "FILTER12=D,*.ini",    "FILTER13=D,*.log", "FILTER14=D,*.bmp", "FILTER15=D,*.gif",
        "FILTER16=D,*.wmf",    "FILTER17=D,*.ico", "FILTER18=D,*.doc", "FILTER19=D,*.txt",
        "FILTER20=D,*.hlp",    "FILTER21=D,*.lnk",
    };
    return filters;
}

} // namespace kelvanor
