// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvanor {

namespace {

// Reads a tool's command line in one pass from left to right, looking up each option word in the
// tool's table, and stops at the first error with the words read so far kept. The other two
// functions report on standard error and give the exit status: one for a bad command line, one for
// output that could not be written.
const CommandLineOption* FindOption(std::span<const CommandLineOption> options,
                                    std::string_view name) {
    for (const CommandLineOption& option : options) {
        if (option.name == name || (!option.alias.empty() && option.alias == name)) {
            return &option;
        }
    }
    return nullptr;
}

} // namespace

// The words are views into argv and the option table, so both must outlive the result; only the
// error text is a copy.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv,
                                   std::span<const CommandLineOption> options) {
    ParsedCommandLine parsed;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // The size test catches an empty word as well as "-", and must come before front(), which
        // needs a character.
        if (optionsEnded || word.size() < 2 || word.front() != '-') {
            parsed.words.push_back({{}, word});
            continue;
        }
        // Only the first "--" is dropped: "-- -x --" gives the operands "-x" and "--".
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" is the long option with its value; a short option
        // ("-0") is the whole word.
        std::string_view name = word;
        const bool isLong = word.starts_with("--");
        // Splits at the first '=', so "--name=a=b" has the value "a=b", and "--name=" an empty
        // value that still counts as given.
        const std::size_t equals = isLong ? word.find('=') : std::string_view::npos;
        if (equals != std::string_view::npos) {
            name = word.substr(0, equals);
        }
        const CommandLineOption* option = FindOption(options, name);
        if (option == nullptr) {
            parsed.error = "unknown option '" + std::string(name) + "'";
            return parsed;
        }
        if (!option->takesValue) {
            if (equals != std::string_view::npos) {
                parsed.error = "option '" + std::string(option->name) + "' takes no value";
                return parsed;
            }
            parsed.words.push_back({option->name, {}});
            continue;
        }
        if (equals != std::string_view::npos) {
            parsed.words.push_back({option->name, word.substr(equals + 1)});
        } else if (i + 1 < argc) {
            // Takes the next word whatever it looks like, even "--" or another option's name;
            // advancing i keeps it from being read again.
            parsed.words.push_back({option->name, argv[++i]});
        } else {
            parsed.error = "option '" + std::string(option->name) + "' needs a value";
            return parsed;
        }
    }
    return parsed;
}

int BadCommandLine(std::string_view program, std::string_view message) {
    std::fprintf(stderr, "%.*s: %.*s\nTry '%.*s --help' for more information.\n",
                 static_cast<int>(program.size()), program.data(), static_cast<int>(message.size()),
                 message.data(), static_cast<int>(program.size()), program.data());
    return kExitBadCommandLine;
}

int FinishOutput(std::string_view program, int status, int outputError) {
    // Cleared so that an older errno is not reported as the reason. If the stream failed earlier
    // but this flush succeeds, errno can stay 0 and EIO stands in.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || outputError != 0) {
        const int error = outputError != 0 ? outputError : errno != 0 ? errno : EIO;
        std::fprintf(stderr, "%.*s: cannot write standard output: %s\n",
                     static_cast<int>(program.size()), program.data(), std::strerror(error));
        status = 1;
    }
    // Standard error is written at once; what failed there cannot be told.
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) {
        status = 1;
    }
    return status;
}

} // namespace kelvanor
