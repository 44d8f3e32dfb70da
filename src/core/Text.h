#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Reads a counter text back: the number at its start, leading blanks skipped;
// empty or non-numeric text counts as 0.
long long CounterValue(std::string_view text);

} // namespace kelvanor
