// SPDX-License-Identifier: GPL-3.0-or-later
// The operations on the configuration file, run on a fuzzed file in a
// scratch root. Whatever the file holds:
//  - an operation leaves the file as it was or writes it whole: every line
//    followed by CR LF, never empty;
//  - lines that are not filter lines keep their bytes and their order (the
//    install flag alone changes, and only by MarkInstallDone);
//  - AddFilterLine adds at most one line, a filter line of a number that was
//    free, holding exactly the value and no line end;
//  - ApplyFilterEntries changes filter lines only, each into an entry that
//    names it; ReplaceFilterLines puts the entries in the place of the first
//    filter line; an entry holding a line end is never written (it would
//    make a line of its own of what follows the line end); RemoveFilterLine
//    drops at most the first equal filter line;
//  - ReadFilterLines gives the filter lines in file order, whole.
// Input: one byte choosing the operation, one byte of flags, then the
// operation's value (entries separated by 0x1F) up to a byte 0x1E, then the
// file's bytes.
#include "FuzzSupport.h"
#include "core/Config.h"
#include "core/Text.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace kelvanor;
using Lines = std::vector<std::string>;

namespace {

constexpr std::string_view kIni = "C:\\KELVANOR\\KELVANOR.INI";

bool IsFilterLine(std::string_view line) {
    return ContainsNoCase(line, "FILTER");
}

bool HoldsLineEnd(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string Joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// The lines of a rewritten file, less the empty line that every rewrite of
// read lines leaves at its end.
Lines RewrittenLines(const std::string& after) {
    Lines lines = fuzz::ReferenceLines(after);
    fuzz::Check(!lines.empty() && lines.back().empty(), "a rewrite ends with its empty line",
                after);
    lines.pop_back();
    return lines;
}

void CheckAdd(const Lines& before, const std::string& beforeBytes, const std::string& after,
              std::string_view value, bool activated) {
    if (after == beforeBytes) {
        return; // nothing added
    }
    fuzz::Check(!value.empty() && value.find_first_of("\r\n") == std::string_view::npos,
                "no line is added for an empty value or one with a line end", value);
    Lines lines = fuzz::ReferenceLines(after);
    if (lines.size() == before.size() + 2 && lines.back().empty()) {
        lines.pop_back(); // inserted among the lines: the rewrite's empty line
    }
    fuzz::Check(lines.size() == before.size() + 1, "exactly one line is added", after);
    std::size_t at = 0;
    while (at < before.size() && lines[at] == before[at]) {
        ++at;
    }
    const std::string& added = lines[at];
    fuzz::Check(std::equal(before.begin() + static_cast<std::ptrdiff_t>(at), before.end(),
                           lines.begin() + static_cast<std::ptrdiff_t>(at) + 1),
                "every other line keeps its bytes and place", after);
    const std::string tail = std::string(activated ? "=A," : "=D,") + std::string(value);
    fuzz::Check(added.size() == 8 + tail.size() && added.starts_with("FILTER") &&
                    added.substr(8) == tail && added[6] >= '0' && added[6] <= '9' &&
                    added[7] >= '0' && added[7] <= '9',
                "the added line is FILTERnn, the status and the value", added);
    fuzz::Check(!ContainsNoCase(Joined(before), added.substr(0, 8)), "the added number was free",
                added);
    fuzz::Check(!ContainsNoCase(Joined(before), value), "a value in the file is not added again",
                added);
}

void CheckApply(const Lines& before, const std::string& after, const Lines& entries) {
    const Lines lines = RewrittenLines(after);
    fuzz::Check(lines.size() == before.size(), "no line is added or dropped", after);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == before[i]) {
            continue;
        }
        fuzz::Check(IsFilterLine(before[i]), "a line that is no filter line stays", before[i]);
        const bool anEntry = std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry == lines[i] && !entry.empty() && !HoldsLineEnd(entry) &&
                   ContainsNoCase(before[i], std::string_view(entry).substr(0, 8));
        });
        fuzz::Check(anEntry, "a filter line becomes an entry that names it", lines[i]);
    }
}

void CheckReplace(const Lines& before, const std::string& after, const Lines& entries) {
    Lines expected;
    bool placed = false;
    for (const std::string& line : before) {
        if (!IsFilterLine(line)) {
            expected.push_back(line);
        } else if (!placed) {
            std::copy_if(entries.begin(), entries.end(), std::back_inserter(expected),
                         [](const std::string& entry) { return !HoldsLineEnd(entry); });
            placed = true;
        }
    }
    fuzz::Check(RewrittenLines(after) == expected,
                "the entries stand in the place of the first filter line", after);
}

void CheckRemove(const Lines& before, const std::string& after, const std::string& entry) {
    Lines expected = before;
    const auto first = std::find_if(expected.begin(), expected.end(), [&](const auto& line) {
        return IsFilterLine(line) && line == entry;
    });
    if (first != expected.end()) {
        expected.erase(first);
    }
    fuzz::Check(RewrittenLines(after) == expected, "only the first equal filter line goes", after);
}

void CheckMarkInstallDone(const Lines& before, const std::string& after) {
    Lines expected = before;
    for (std::string& line : expected) {
        if (ContainsNoCase(line, "INSTALL=")) {
            line = "INSTALL=X";
        }
    }
    fuzz::Check(RewrittenLines(after) == expected, "only the install lines change", after);
}

void CheckReadFilterLines(const platform::Host& host, const Lines& before, int statusCode) {
    const auto status = static_cast<FilterStatus>(statusCode);
    Lines expected;
    for (const std::string& line : before) {
        if (IsFilterLine(line) &&
            (status != FilterStatus::Activated || ContainsNoCase(line, "=A,")) &&
            (status != FilterStatus::Deactivated || ContainsNoCase(line, "=D,"))) {
            expected.push_back(line);
        }
    }
    fuzz::Check(ReadFilterLines(host, kIni, status) == expected,
                "the filter lines of that status, in file order");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchRoot root;
    if (size < 2) {
        return 0;
    }
    const int operation = data[0] % 6;
    const int flags = data[1];
    const auto parts = fuzz::SplitInput(data + 2, size - 2, '\x1E', 2);
    const std::string value(parts[0]);
    const std::string beforeBytes(parts[1]);
    Lines entries;
    for (std::string_view entry : fuzz::SplitInput(
             reinterpret_cast<const std::uint8_t*>(value.data()), value.size(), '\x1F', 100)) {
        if (!entry.empty()) {
            entries.emplace_back(entry);
        }
    }

    const platform::Host& host = root.host();
    fuzz::Check(platform::WriteFileBytes(host, kIni, beforeBytes) == 0, "fixture written");
    const Lines before = fuzz::ReferenceLines(beforeBytes);

    switch (operation) {
    case 0:
        AddFilterLine(host, kIni, value, (flags & 1) != 0);
        break;
    case 1:
        ApplyFilterEntries(host, kIni, entries);
        break;
    case 2:
        ReplaceFilterLines(host, kIni, entries);
        break;
    case 3:
        RemoveFilterLine(host, kIni, value);
        break;
    case 4:
        MarkInstallDone(host, kIni);
        break;
    default:
        CheckReadFilterLines(host, before, flags % 3);
        return 0;
    }

    const auto read = platform::ReadFileBytes(host, kIni);
    fuzz::Check(read.has_value(), "the file is still there");
    const std::string& after = *read;
    if (after != beforeBytes) {
        fuzz::Check(!after.empty(), "a rewrite never leaves an empty file");
        fuzz::Check(after == Joined(fuzz::ReferenceLines(after)),
                    "a rewrite ends every line with CR LF", after);
    }
    switch (operation) {
    case 0:
        CheckAdd(before, beforeBytes, after, value, (flags & 1) != 0);
        break;
    case 1:
        CheckApply(before, after, entries);
        break;
    case 2:
        CheckReplace(before, after, entries);
        break;
    case 3:
        CheckRemove(before, after, value);
        break;
    default:
        CheckMarkInstallDone(before, after);
        break;
    }
    return 0;
}
