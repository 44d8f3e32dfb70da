// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/HomeRules.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The table of the rules' reasons: each way a filter value selects a file,
// with the plain sentence a user reads; the places and the protections are
// the desktop's table (desktop/HomeRules.h). The results window's tool tips,
// `kelvanor-scan --explain` and the help all read their texts from these
// tables, so the reason shown is always the rule that was applied.

namespace kelvanor::scan {

// Why a file was selected, in the order the rules are tried.
enum class Reason : std::uint8_t {
    None,
    EveryFile,          // "*.*"
    PathHoldsValue,     // a plain value anywhere in the path
    BelowFolder,        // "<folder>\*.*"
    FolderAndPattern,   // "<folder>\<pattern>"
    NameBeginsWithAt,   // "@*.*"
    Attributes,         // "shr": read-only or hidden
    EmptyFile,          // "empty"
    InPlace,            // "cache", "recycled": a place of the desktop's table
    CreatedToday,       // "today"
    TildeName,          // "~*.*": a backup, an office temporary or owner file
    TildeExtension,     // "*.~*"
    NameMatchesPattern, // a wildcard pattern, the whole name
    NameHoldsValue,     // a plain value in the name
};
inline constexpr std::size_t kReasonCount = static_cast<std::size_t>(Reason::NameHoldsValue) + 1;

struct ReasonEntry {
    Reason reason;
    // A filter value it belongs to, as the help shows it.
    std::string_view filter;
    // The sentence; "{value}" is the filter value, "{folder}" and
    // "{pattern}" the parts of a folder pattern.
    std::string_view sentence;
};

// The rules' own reasons; those of the places are the desktop's
// (desktop/HomeRules.h).
// clang-format off
inline constexpr std::array<ReasonEntry, kReasonCount - 2> kReasons = {{
    {Reason::EveryFile, "*.*", "every file"},
    {Reason::PathHoldsValue, "MSCREATE.DIR", "the path holds \"{value}\""},
    {Reason::BelowFolder, "C:\\WINDOWS\\TEMP\\*.*", "it lies in {folder}"},
    {Reason::FolderAndPattern, "C:\\TEMP\\*.tmp",
     "it lies in {folder} and its name matches \"{pattern}\""},
    {Reason::NameBeginsWithAt, "@*.*", "the name begins with \"@\""},
    {Reason::Attributes, "shr", "the file is read-only or hidden"},
    {Reason::EmptyFile, "empty", "an empty file"},
    {Reason::CreatedToday, "today", "created today"},
    {Reason::TildeName, "~*.*",
     "a backup (a name ending in \"~\") or an office program's temporary or owner file (a "
     "name beginning with \"~$\", or with \"~\" and ending in \".tmp\")"},
    {Reason::TildeExtension, "*.~*", "the name's extension begins with \"~\""},
    {Reason::NameMatchesPattern, "*.tmp", "the name matches \"{value}\""},
    {Reason::NameHoldsValue, "thumbs.db", "the name holds \"{value}\""},
}};
// clang-format on

// The entry of a reason (Reason::None has none: the first entry is given).
const ReasonEntry& EntryOf(Reason reason);

// A file's selection: its reason (with the place, for Reason::InPlace), the
// slot of the filter value that selected it, and the protection that keeps
// it from the found list all the same, if one does.
struct Selection {
    Reason reason = Reason::None;
    std::uint8_t slot = 0;
    desktop::Place place = desktop::Place::None;
    desktop::Protection kept = desktop::Protection::None;
    bool selected() const { return reason != Reason::None && kept == desktop::Protection::None; }
    bool chosen() const { return reason != Reason::None; } // by a filter, kept or not
};

// Why each file of a found list is there, as the scan that wrote the list
// saw it: the filter values, the places the sentences name, and one
// selection a line of the list.
struct FoundReasons {
    std::vector<std::string> values;
    std::array<std::string, desktop::kPlaceCount> places;
    std::vector<Selection> lines;

    // The filter value that selected line `line` ("" for a line it has no
    // selection for).
    std::string_view ValueOf(std::size_t line) const;
    // The sentence of line `line`: `the name holds ".tmp"`.
    std::string SentenceOf(std::size_t line) const;
    // Both, as the results window tells them:
    // `Selected by "*.tmp": the name holds ".tmp"` ("" for no selection).
    std::string Explain(std::size_t line) const;
};

// The sentence of a selection's reason for a value, with the place as the
// scan found it.
std::string ReasonSentence(const Selection& selection, std::string_view value,
                           std::string_view place);

// What the help says of an entry: what the results window says of a file
// that the entry's filter selects (and of a place, with the place as the
// help names it).
std::string HelpSentence(const ReasonEntry& entry);
std::string HelpSentence(const desktop::PlaceEntry& entry);

// What --explain says of a file that a protection kept from a filter:
// "kept: tracked by Mercurial".
std::string KeptSentence(desktop::Protection protection);

} // namespace kelvanor::scan
