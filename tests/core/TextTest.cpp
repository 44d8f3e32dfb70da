// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

// UTF-8 spellings of the Latin-1 letters and signs the cases use.
constexpr const char* kSmallEAcute = "\xC3\xA9";   // é
constexpr const char* kCapitalEAcute = "\xC3\x89"; // É

struct FoldRow {
    std::string text;
    std::string folded;
};

TEST(FoldCase, FoldsAsciiAndLatin1CapitalsOnly) {
    const FoldRow cases[] = {
        {"", ""},
        {"KELVANOR.INI", "kelvanor.ini"},
        {"MiXeD 09 CaSe", "mixed 09 case"},
        // Neighbours of A-Z that differ from a letter by 0x20 stay.
        {"@[\\]^_`{|}~", "@[\\]^_`{|}~"},
        {kCapitalEAcute, kSmallEAcute},
        {"\xC3\x80", "\xC3\xA0"},         // À -> à, first capital
        {"\xC3\x9E", "\xC3\xBE"},         // Þ -> þ, last capital
        {"\xC3\x97", "\xC3\x97"},         // × is no letter
        {"\xC3\x9F", "\xC3\x9F"},         // ß has no capital here
        {"\xC3\xA9", "\xC3\xA9"},         // é stays
        {"\x89", "\x89"},                 // a lone continuation byte
        {"\xC4\x80", "\xC4\x80"},         // Ā: not Latin-1
        {"\xC3\xC3\x89", "\xC3\xC3\xA9"}, // the byte right before counts
        {"CAF\xC3\x89 \xC3\x89T\xC3\x89", "caf\xC3\xA9 \xC3\xA9t\xC3\xA9"},
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FoldCase(c.text), c.folded);
        std::string into = "left over from before";
        FoldCaseInto(c.text, into);
        EXPECT_EQ(into, c.folded);
    }
}

struct ContainsRow {
    std::string text;
    std::string fragment;
    std::size_t position; // npos: not contained
};

TEST(ContainsNoCase, FindsFirstOccurrenceIgnoringCase) {
    constexpr auto npos = std::string::npos;
    const ContainsRow cases[] = {
        {"D:\\DOCS\\REPORT.TMP", ".tmp", 14},
        {"d:\\docs\\report.tmp", ".TMP", 14},
        {"C:\\WINDOWS\\TEMP\\~DF12.TMP", "~", 16},
        {"xTMPyTMP", "tmp", 1},
        {"FILTER01=A,*.tmp", "filter01", 0},
        {"abc", "", 0},
        {"", "", 0},
        {"", "a", npos},
        {"ab", "abc", npos},
        {"C:\\DOCS", "docs\\x", npos},
        {std::string("D:\\CAF") + kCapitalEAcute, std::string("caf") + kSmallEAcute, 3},
        {std::string("r") + kSmallEAcute + "sum" + kSmallEAcute, kCapitalEAcute, 1},
        {"a\xC3\x97"
         "b",
         "a\xC3\xB7"
         "b",
         npos}, // × is not ÷
        {"[", "{", npos},
        {"@", "`", npos},
        {"x\x89", "\xA9", npos}, // a byte not after C3 is no letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.fragment);
        EXPECT_EQ(FindNoCase(c.text, c.fragment), c.position);
        EXPECT_EQ(ContainsNoCase(c.text, c.fragment), c.position != npos);
    }
}

TEST(ContainsNoCase, ShortSearchAfterLongOneSeesOnlyItsOwnText) {
    // The folded copies reuse their memory: a long text first must leave no
    // trace that a later, shorter text could match against.
    const std::string longText = std::string(5000, 'A') + "NEEDLE";
    EXPECT_TRUE(ContainsNoCase(longText, "needle"));
    EXPECT_FALSE(ContainsNoCase("AAAA", "needle"));
    EXPECT_FALSE(ContainsNoCase("AAAA", "aaaaa"));
    EXPECT_EQ(FindNoCase("xneedle", "NEEDLE"), 1u);
}

TEST(FragmentSet, FindsAnyFragmentAnywhere) {
    const FragmentSet set({"\\.git\\", "c:\\kelvanor", "x", ".kvtmp-"});
    const std::pair<const char*, bool> cases[] = {
        {"d:\\src\\.git\\head", true},      // in the middle
        {"c:\\kelvanor\\selfil.xlt", true}, // at the start
        {"d:\\a\\b.kvtmp-", true},          // at the very end
        {"d:\\tax", true},                  // a fragment of one byte, last
        {"d:\\.gi", false},                 // the first pair, then the text ends
        {"d:\\.git", false},                // all but the last byte
        {"c:\\kelvano\\r", false},
        {"", false},
    };
    for (const auto& [text, found] : cases) {
        EXPECT_EQ(set.FoundIn(text), found) << text;
    }
    EXPECT_FALSE(FragmentSet().FoundIn("anything"));
    EXPECT_TRUE(FragmentSet({""}).FoundIn(""));
}

TEST(FragmentSet, AgreesWithASearchForEachFragment) {
    // Few letters, so that fragments share first bytes and pairs and often
    // half match.
    std::mt19937 random(20261214);
    const std::string letters = "ab\\.";
    auto text = [&](std::size_t longest) {
        std::string made(random() % (longest + 1), ' ');
        for (char& c : made) {
            c = letters[random() % letters.size()];
        }
        return made;
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> fragments(random() % 4);
        for (std::string& fragment : fragments) {
            fragment = text(6);
        }
        const FragmentSet set(fragments);
        for (int probe = 0; probe < 10; ++probe) {
            const std::string probed = text(12);
            bool expected = false;
            for (const std::string& fragment : fragments) {
                expected = expected || probed.find(fragment) != std::string::npos;
            }
            ASSERT_EQ(set.FoundIn(probed), expected) << probed << " round " << round;
        }
    }
}

TEST(EqualsNoCase, ComparesWholeTextsIgnoringCase) {
    const struct {
        std::string a;
        std::string b;
        bool equal;
    } cases[] = {
        {"KELVANOR.INI", "kelvanor.ini", true},
        {"", "", true},
        {kCapitalEAcute, kSmallEAcute, true},
        {"\xC3\x97", "\xC3\xB7", false}, // × and ÷
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"[", "{", false},
        {"\x89", "\xA9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal);
    }
}

TEST(CharacterCount, CountsCharactersNotBytes) {
    EXPECT_EQ(CharacterCount(""), 0u);
    EXPECT_EQ(CharacterCount("A.TMP"), 5u);
    EXPECT_EQ(CharacterCount("\xC3\xA9t\xC3\xA9"), 3u);
    EXPECT_EQ(CharacterCount("\xE2\x82\xAC"), 1u); // a three-byte character
    EXPECT_EQ(CharacterCount("\xFF\xFE"), 2u);     // bytes that are not UTF-8
    EXPECT_EQ(LastCharacters("A.TX\xC3\xA9", 3), "TX\xC3\xA9");
    EXPECT_EQ(LastCharacters("A.TMP", 4), ".TMP");
    EXPECT_EQ(LastCharacters("AB", 4), "AB");
}

TEST(CounterText, BlankBeforeZeroAndPositiveMinusBeforeNegative) {
    const struct {
        long long value;
        std::string text;
    } cases[] = {
        {0, " 0"},
        {1024, " 1024"},
        {1234567, " 1234567"},
        {-5, "-5"},
        {LLONG_MAX, " 9223372036854775807"},
        {LLONG_MIN, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CounterText(c.value), c.text);
    }
}

} // namespace
} // namespace kelvanor
