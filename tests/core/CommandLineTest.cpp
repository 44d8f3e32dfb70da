// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvanor {
namespace {

constexpr CommandLineOption kOptions[] = {
    {"--help", "-h"},
    {"--fast"},
    {"-0"},
    {"--threads", {}, true},
};

// The words of a command line as "option=value" or "value" for an operand,
// then "error: ..." when it ended on a mistake.
std::vector<std::string> Read(std::vector<const char*> words) {
    words.insert(words.begin(), "tool");
    const ParsedCommandLine parsed =
        ParseCommandLine(static_cast<int>(words.size()), words.data(), kOptions);
    std::vector<std::string> read;
    for (const CommandLineWord& word : parsed.words) {
        read.push_back(word.IsOperand() ? std::string(word.value)
                                        : std::string(word.option) + "=" + std::string(word.value));
    }
    if (!parsed.error.empty()) {
        read.push_back("error: " + parsed.error);
    }
    return read;
}

using Words = std::vector<std::string>;

TEST(CommandLine, ValuesFollowTheirOptionAsTheNextWordOrAfterAnEqualsSign) {
    EXPECT_EQ(Read({"--threads", "2", "D"}), (Words{"--threads=2", "D"}));
    EXPECT_EQ(Read({"--threads=2", "D"}), (Words{"--threads=2", "D"}));
    // The value is the whole rest of the word, an empty one and "=" too.
    EXPECT_EQ(Read({"--threads="}), (Words{"--threads="}));
    EXPECT_EQ(Read({"--threads=a=b"}), (Words{"--threads=a=b"}));
    // The next word is the value whatever it looks like.
    EXPECT_EQ(Read({"--threads", "--fast"}), (Words{"--threads=--fast"}));
    EXPECT_EQ(Read({"--threads"}), (Words{"error: option '--threads' needs a value"}));
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
    EXPECT_EQ(Read({"--fast", "--", "--help", "-0", "--"}),
              (Words{"--fast=", "--help", "-0", "--"}));
    EXPECT_EQ(Read({"--"}), Words{});
    // A lone "-" and words that are not options stay operands, in their place.
    EXPECT_EQ(Read({"D", "-", "--fast", "E"}), (Words{"D", "-", "--fast=", "E"}));
}

TEST(CommandLine, AnAliasIsReadAsItsOption) {
    EXPECT_EQ(Read({"-h"}), (Words{"--help="}));
    EXPECT_EQ(Read({"-0", "D"}), (Words{"-0=", "D"}));
}

TEST(CommandLine, TheFirstMistakeEndsTheReading) {
    EXPECT_EQ(Read({"D", "--bogus", "--help"}), (Words{"D", "error: unknown option '--bogus'"}));
    EXPECT_EQ(Read({"--bogus=1"}), (Words{"error: unknown option '--bogus'"}));
    EXPECT_EQ(Read({"-x"}), (Words{"error: unknown option '-x'"}));
    // Short options are not bundled, and a long one is not abbreviated.
    EXPECT_EQ(Read({"-h0"}), (Words{"error: unknown option '-h0'"}));
    EXPECT_EQ(Read({"--thr=2"}), (Words{"error: unknown option '--thr'"}));
    EXPECT_EQ(Read({"--fast=yes"}), (Words{"error: option '--fast' takes no value"}));
    EXPECT_EQ(Read({"-h=1"}), (Words{"error: unknown option '-h=1'"}));
}

} // namespace
} // namespace kelvanor
