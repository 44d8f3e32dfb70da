// SPDX-License-Identifier: GPL-3.0-or-later
// WildcardMatch against a table matcher written from its rules: `*` any run
// of characters, `?` one character, a UTF-8 sequence is one character (a byte
// that starts no valid sequence is one of its own), A-Z and the Latin-1
// capitals match their small letters, and a final ".*" also matches a name
// without an extension. A pattern without wildcards matches exactly what
// EqualsNoCase calls equal.
#include "FuzzSupport.h"
#include "core/Text.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace kelvanor;

namespace {

std::vector<std::string_view> Characters(std::string_view s) {
    std::vector<std::string_view> characters;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t length = 1;
        if (lead >= 0xC0 && lead < 0xE0) {
            length = 2;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
        } else if (lead >= 0xF0 && lead < 0xF8) {
            length = 4;
        }
        bool valid = i + length <= s.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        }
        if (!valid) {
            length = 1;
        }
        characters.push_back(s.substr(i, length));
        i += length;
    }
    return characters;
}

std::string Folded(std::string_view c) {
    std::string folded(c);
    if (folded.size() == 1 && folded[0] >= 'A' && folded[0] <= 'Z') {
        folded[0] = static_cast<char>(folded[0] + 32);
    }
    if (folded.size() == 2 && static_cast<unsigned char>(folded[0]) == 0xC3) {
        const auto second = static_cast<unsigned char>(folded[1]);
        if (second >= 0x80 && second <= 0x9E && second != 0x97) {
            folded[1] = static_cast<char>(second + 0x20);
        }
    }
    return folded;
}

bool TableMatch(std::string_view pattern, std::string_view name) {
    const auto p = Characters(pattern);
    const auto n = Characters(name);
    // matches[i][j]: the first i pattern characters match the first j name characters.
    std::vector<std::vector<char>> matches(p.size() + 1, std::vector<char>(n.size() + 1, 0));
    matches[0][0] = 1;
    for (std::size_t i = 1; i <= p.size(); ++i) {
        for (std::size_t j = 0; j <= n.size(); ++j) {
            if (p[i - 1] == "*") {
                matches[i][j] = matches[i - 1][j] || (j > 0 && matches[i][j - 1]);
            } else if (j > 0 && (p[i - 1] == "?" || Folded(p[i - 1]) == Folded(n[j - 1]))) {
                matches[i][j] = matches[i - 1][j - 1];
            }
        }
    }
    return matches[p.size()][n.size()] != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::SplitInput(data, size, '\0', 2);
    const std::string_view pattern = parts[0].substr(0, 200);
    const std::string_view name = parts[1].substr(0, 200);

    bool expected = TableMatch(pattern, name);
    if (!expected && pattern.size() >= 2 && pattern.ends_with(".*")) {
        expected = TableMatch(pattern.substr(0, pattern.size() - 2), name);
    }
    const bool matched = platform::WildcardMatch(pattern, name);
    if (matched != expected) {
        fuzz::Fail(matched ? "a match the rules do not give" : "a match the rules give is missed",
                   std::string(pattern) + " | " + std::string(name));
    }
    if (pattern.find_first_of("*?") == std::string_view::npos) {
        fuzz::Check(matched == EqualsNoCase(pattern, name),
                    "a plain pattern matches what EqualsNoCase calls equal",
                    std::string(pattern) + " | " + std::string(name));
    }
    return 0;
}
