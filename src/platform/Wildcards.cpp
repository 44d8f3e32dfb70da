// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystem.h"

#include <cstddef>
#include <string_view>

// Matching names against patterns with `*` and `?`, letter case ignored.

namespace kelvanor::platform {

namespace {

// Length of the UTF-8 character at `i`; a byte that does not start a valid
// sequence counts as one character of its own.
std::size_t CharacterLength(std::string_view s, std::size_t i) {
    auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xE0) == 0xC0 ? 2
                         : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4
                                                 : 1;
    if (i + length > s.size()) {
        return 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

// Folds A-Z and the Latin-1 capitals (U+00C0..U+00DE without U+00D7, stored
// as C3 80..C3 9E) onto their small letters.
unsigned char FoldByte(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool SameCharacter(std::string_view a, std::size_t i, std::size_t lengthA, std::string_view b,
                   std::size_t j, std::size_t lengthB) {
    if (lengthA != lengthB) {
        return false;
    }
    if (lengthA == 1) {
        return FoldByte(static_cast<unsigned char>(a[i])) ==
               FoldByte(static_cast<unsigned char>(b[j]));
    }
    if (lengthA == 2 && static_cast<unsigned char>(a[i]) == 0xC3 &&
        static_cast<unsigned char>(b[j]) == 0xC3) {
        auto fold = [](unsigned char c) {
            return c >= 0x80 && c <= 0x9E && c != 0x97 ? static_cast<unsigned char>(c + 0x20) : c;
        };
        return fold(static_cast<unsigned char>(a[i + 1])) ==
               fold(static_cast<unsigned char>(b[j + 1]));
    }
    return a.substr(i, lengthA) == b.substr(j, lengthB);
}

bool MatchCharacters(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starPattern = std::string_view::npos; // just after the last '*'
    std::size_t starName = 0;                         // where that '*' stopped eating
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
            continue;
        }
        if (p < pattern.size()) {
            std::size_t nameLength = CharacterLength(name, n);
            if (pattern[p] == '?') {
                ++p;
                n += nameLength;
                continue;
            }
            std::size_t patternLength = CharacterLength(pattern, p);
            if (SameCharacter(pattern, p, patternLength, name, n, nameLength)) {
                p += patternLength;
                n += nameLength;
                continue;
            }
        }
        if (starPattern == std::string_view::npos) {
            return false;
        }
        starName += CharacterLength(name, starName);
        n = starName;
        p = starPattern;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (MatchCharacters(pattern, name)) {
        return true;
    }
    // As on the original system, a final ".*" also matches a name without an
    // extension: "*.*" is every name, "README.*" matches README.
    if (pattern.size() >= 2 && pattern.ends_with(".*")) {
        return MatchCharacters(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

} // namespace kelvanor::platform
