// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-help-reasons: writes the help file with its tables of why a file
// is offered and what is never offered, made from the table of reasons that
// the matcher, the results window and kelvanor-scan --explain read, so the
// help can never say other than the program does.
//
//   kelvanor-help-reasons TEMPLATE OUTPUT
//   kelvanor-help-reasons --help | -h
//
// The lines "<!-- kelvanor:reasons -->" and "<!-- kelvanor:protections -->"
// of the template are replaced by the tables; every other line is copied.

#include "core/CommandLine.h"
#include "scan/Reasons.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kelvanor::scan;

std::string Html(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string ReasonsTable() {
    std::string table = "<table>\n<tr><th>Filter</th><th>What the results window says of a file "
                        "it offers</th></tr>\n";
    auto row = [&table](std::string_view filter, const std::string& sentence) {
        table +=
            "<tr><td><code>" + Html(filter) + "</code></td><td>" + Html(sentence) + "</td></tr>\n";
    };
    // The rules in the order they are tried, the places where their keyword's
    // rule stands.
    for (const ReasonEntry& entry : kReasons) {
        row(entry.filter, HelpSentence(entry));
        if (entry.reason == Reason::EmptyFile) {
            for (const kelvanor::desktop::PlaceEntry& place : kelvanor::desktop::kPlaces) {
                row(place.keyword == kelvanor::desktop::Keyword::Cache ? "cache" : "recycled",
                    HelpSentence(place));
            }
        }
    }
    return table + "</table>\n";
}

std::string ProtectionsTable() {
    std::string table = "<table>\n<tr><th>Never offered</th><th>Why</th></tr>\n";
    for (const kelvanor::desktop::ProtectionEntry& entry : kelvanor::desktop::kProtections) {
        table +=
            "<tr><td>" + Html(entry.blocks) + "</td><td>" + Html(entry.sentence) + "</td></tr>\n";
    }
    return table + "</table>\n";
}

constexpr std::string_view kProgram = "kelvanor-help-reasons";

constexpr const char* kUsage = "usage: kelvanor-help-reasons TEMPLATE OUTPUT\n"
                               "       kelvanor-help-reasons --help | -h\n";

constexpr kelvanor::CommandLineOption kOptions[] = {{"--help", "-h"}};

int WriteHelp(int argc, char** argv) {
    const kelvanor::ParsedCommandLine parsed = kelvanor::ParseCommandLine(argc, argv, kOptions);
    std::vector<std::string> operands;
    for (const kelvanor::CommandLineWord& word : parsed.words) {
        if (word.option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        operands.emplace_back(word.value);
    }
    if (!parsed.error.empty()) {
        return kelvanor::BadCommandLine(kProgram, parsed.error);
    }
    if (operands.size() != 2) {
        return kelvanor::BadCommandLine(kProgram, "needs a TEMPLATE and an OUTPUT file");
    }
    std::ifstream in(operands[0], std::ios::binary);
    if (!in) {
        std::cerr << "kelvanor-help-reasons: cannot read " << operands[0] << "\n";
        return 1;
    }
    std::ostringstream out;
    std::string line;
    int replaced = 0;
    while (std::getline(in, line)) {
        if (line == "<!-- kelvanor:reasons -->") {
            out << ReasonsTable();
            ++replaced;
        } else if (line == "<!-- kelvanor:protections -->") {
            out << ProtectionsTable();
            ++replaced;
        } else {
            out << line << "\n";
        }
    }
    if (replaced != 2) {
        std::cerr << "kelvanor-help-reasons: " << operands[0] << " lacks the marker lines\n";
        return 1;
    }
    std::ofstream output(operands[1], std::ios::binary | std::ios::trunc);
    output << out.str();
    output.close();
    if (!output) {
        std::cerr << "kelvanor-help-reasons: cannot write " << operands[1] << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return kelvanor::FinishOutput(kProgram, WriteHelp(argc, argv));
}
