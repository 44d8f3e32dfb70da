// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/Reasons.h"

#include <initializer_list>

namespace kelvanor::scan {

namespace {

// Builds the sentences that tell why a file was selected or kept. Templates from the reason, place
// and protection tables are filled by one helper, which ReasonSentence calls with the parts of the
// filter value or with the place. The help texts make up a Selection and go through the same
// function, so help and found list share their wording. The FoundReasons methods look a line up in
// the stored lines, values and places, and give empty text when the index is past the end.
struct Field {
    std::string_view mark;
    std::string_view text;
};

// The template with each mark replaced by its text, in one pass, so that a
// value holding a mark stays as it is.
std::string Filled(std::string_view pattern, std::initializer_list<Field> fields) {
    std::string out;
    while (!pattern.empty()) {
        bool replaced = false;
        for (const Field& field : fields) {
            // Marks are tried in list order and the first that fits wins. A mark must not be
            // empty: it would fit everywhere and take nothing off the pattern, so the loop would
            // not end.
            if (pattern.starts_with(field.mark)) {
                out += field.text;
                pattern.remove_prefix(field.mark.size());
                replaced = true;
                break;
            }
        }
        // A brace that starts no listed mark is copied like any other character.
        if (!replaced) {
            out += pattern.front();
            pattern.remove_prefix(1);
        }
    }
    return out;
}

} // namespace

const ReasonEntry& EntryOf(Reason reason) {
    for (const ReasonEntry& entry : kReasons) {
        if (entry.reason == reason) {
            return entry;
        }
    }
    // A reason without a table entry gets the first entry, so the returned reference is always to
    // a table element.
    return kReasons.front();
}

std::string ReasonSentence(const Selection& selection, std::string_view value,
                           std::string_view place) {
    if (selection.reason == Reason::None) {
        return {};
    }
    if (selection.reason == Reason::InPlace) {
        return Filled(desktop::EntryOf(selection.place).sentence, {{"{place}", place}});
    }
    // "<folder>\*.*" and "<folder>\<pattern>": the folder with its "\", and
    // the pattern of the name.
    const std::size_t lastSlash = value.rfind('\\');
    const std::string_view folder =
        lastSlash != std::string_view::npos ? value.substr(0, lastSlash + 1) : value;
    const std::string_view pattern =
        lastSlash != std::string_view::npos ? value.substr(lastSlash + 1) : value;
    return Filled(EntryOf(selection.reason).sentence,
                  {{"{folder}", folder}, {"{pattern}", pattern}, {"{value}", value}});
}

std::string HelpSentence(const ReasonEntry& entry) {
    Selection selection;
    selection.reason = entry.reason;
    return "Selected by \"" + std::string(entry.filter) +
           "\": " + ReasonSentence(selection, entry.filter, {});
}

std::string HelpSentence(const desktop::PlaceEntry& entry) {
    Selection selection;
    selection.reason = Reason::InPlace;
    selection.place = entry.place;
    const std::string_view keyword =
        entry.keyword == desktop::Keyword::Cache ? "cache" : "recycled";
    return "Selected by \"" + std::string(keyword) +
           "\": " + ReasonSentence(selection, keyword, entry.usual);
}

std::string KeptSentence(desktop::Protection protection) {
    return "kept: " + std::string(desktop::EntryOf(protection).kept);
}

std::string_view FoundReasons::ValueOf(std::size_t line) const {
    if (line >= lines.size() || !lines[line].chosen() || lines[line].slot >= values.size()) {
        return {};
    }
    return values[lines[line].slot];
}

std::string FoundReasons::SentenceOf(std::size_t line) const {
    if (line >= lines.size() || !lines[line].chosen()) {
        return {};
    }
    const Selection& selection = lines[line];
    // The place's number is the index into places, and it is read for every chosen line, even when
    // the reason is not InPlace and the text goes unused.
    return ReasonSentence(selection, ValueOf(line),
                          places[static_cast<std::size_t>(selection.place)]);
}

std::string FoundReasons::Explain(std::size_t line) const {
    if (line >= lines.size() || !lines[line].selected()) {
        return {};
    }
    std::string text = "Selected by \"";
    text += ValueOf(line);
    text += "\": ";
    text += SentenceOf(line);
    return text;
}

} // namespace kelvanor::scan
