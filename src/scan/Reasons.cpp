// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/Reasons.h"

#include <initializer_list>

namespace kelvanor::scan {

namespace {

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
            if (pattern.starts_with(field.mark)) {
                out += field.text;
                pattern.remove_prefix(field.mark.size());
                replaced = true;
                break;
            }
        }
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
    return kReasons.front();
}

std::string ReasonSentence(Reason reason, std::string_view value, std::string_view place) {
    if (reason == Reason::None) {
        return {};
    }
    // "<folder>\*.*" and "<folder>\*.<ext>": the folder, and "." with the
    // extension.
    const std::size_t wildcard = value.find("\\*.");
    const std::string_view folder = reason == Reason::BelowFolder && value.size() >= 3
                                        ? value.substr(0, value.size() - 3)
                                    : wildcard != std::string_view::npos ? value.substr(0, wildcard)
                                                                         : value;
    const std::string_view extension =
        wildcard != std::string_view::npos ? value.substr(wildcard + 2) : std::string_view();
    const std::string_view word = value.starts_with("*.") ? value.substr(1) : value;
    return Filled(EntryOf(reason).sentence, {{"{place}", place},
                                             {"{folder}", folder},
                                             {"{extension}", extension},
                                             {"{word}", word},
                                             {"{value}", value}});
}

std::string HelpSentence(const ReasonEntry& entry) {
    return "Selected by \"" + std::string(entry.filter) +
           "\": " + ReasonSentence(entry.reason, entry.filter, entry.usualPlace);
}

std::string_view FoundReasons::ValueOf(std::size_t line) const {
    if (line >= lines.size() || !lines[line].selected() || lines[line].slot >= values.size()) {
        return {};
    }
    return values[lines[line].slot];
}

std::string FoundReasons::SentenceOf(std::size_t line) const {
    if (line >= lines.size() || !lines[line].selected()) {
        return {};
    }
    const Reason reason = lines[line].reason;
    return ReasonSentence(reason, ValueOf(line), places[static_cast<std::size_t>(reason)]);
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
