// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text tests of the program. *Contains* ignores the letter case of A-Z and of
// the Latin-1 letters (é and É), whose names are stored as UTF-8 bytes.

namespace kelvanor {

// A copy with A-Z and the Latin-1 capitals (UTF-8 C3 80..C3 9E, but for the
// multiplication sign) turned into small letters; every other byte unchanged.
std::string FoldCase(std::string_view text);
void FoldCaseInto(std::string_view text, std::string& out);

// Case-insensitive substring test.
bool ContainsNoCase(std::string_view text, std::string_view fragment);

// Case-insensitive position of the first occurrence, or npos.
std::size_t FindNoCase(std::string_view text, std::string_view fragment);

// A fixed set of fragments, to learn whether any of them occurs in a text
// (bytes compared as they are). One pass over the text: at each place the
// pair of bytes there is first looked up among the pairs the fragments begin
// with, so a text costs about a lookup per byte however many fragments there
// are.
class FragmentSet {
public:
    explicit FragmentSet(std::vector<std::string> fragments = {});
    bool FoundIn(std::string_view text) const;

private:
    std::vector<std::string> fragments_;
    std::bitset<256> firstBytes_;    // fragments of one byte
    std::bitset<65536> firstPairs_;  // the first two bytes of the longer ones
    std::bitset<65536> secondPairs_; // bytes 3 and 4 of those of four bytes and more
    bool shortFragment_ = false;     // one of two or three bytes
    bool emptyFragment_ = false;
};

// Whole-text comparison ignoring case.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The number of characters of a UTF-8 text (bytes that do not continue a
// character); a byte that is not valid UTF-8 counts as one character.
std::size_t CharacterCount(std::string_view text);

// The last `count` characters of a UTF-8 text (the whole text when shorter).
std::string_view LastCharacters(std::string_view text, std::size_t count);

// Counter text: a blank before zero and positive numbers, a minus before
// negative ones, no separators (1024 -> " 1024").
std::string CounterText(long long value);

} // namespace kelvanor
