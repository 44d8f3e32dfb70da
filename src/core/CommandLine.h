// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The command lines of the system's tools, read one way for all of them:
// options before, between or after the operands; "--" ends the options (every
// word after it is an operand, "-x" too); a long option's value follows it as
// the next word or after "=" ("--threads 2", "--threads=2"); a lone "-" is an
// operand. A bad command line is told in one line, with a pointer to --help,
// and ends the tool with status 2.

namespace kelvanor {

inline constexpr int kExitBadCommandLine = 2;

// One option a tool takes: its name ("--threads", or a short one such as
// "-0"), another name for it ("-h" for "--help"; may be empty) and whether it
// takes a value.
struct CommandLineOption {
    std::string_view name;
    std::string_view alias = {};
    bool takesValue = false;
};

// A word of the command line as read: an option by its name (never the
// alias) with its value, or an operand (`option` empty, the word in `value`).
struct CommandLineWord {
    std::string_view option;
    std::string_view value;

    bool IsOperand() const { return option.empty(); }
};

struct ParsedCommandLine {
    std::vector<CommandLineWord> words; // in the order given
    std::string error;                  // empty when the command line is sound
};

// Reads the words after argv[0] against the tool's options. The first word
// that is no option of the tool, or an option without its value or with a
// value it does not take, ends the reading with `error` saying so ("unknown
// option '--bogus'", "option '--threads' needs a value", "option '--fast'
// takes no value").
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv,
                                   std::span<const CommandLineOption> options);

// Tells a bad command line on standard error: "<program>: <message>" and the
// line "Try '<program> --help' for more information.". Returns
// kExitBadCommandLine.
int BadCommandLine(std::string_view program, std::string_view message);

// What a tool does last: writes out what standard output still holds and
// checks that everything written to standard output and standard error
// reached them. A failed write is told on standard error ("<program>: cannot
// write standard output: No space left on device", where that still can be
// written) and makes the status 1; otherwise `status` is returned.
// `outputError` is the errno of a write to standard output that failed
// earlier and was caught by the tool (an fflush of its own, after which the
// stream keeps only that it failed, not why).
int FinishOutput(std::string_view program, int status, int outputError = 0);

} // namespace kelvanor
