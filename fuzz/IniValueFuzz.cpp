// SPDX-License-Identifier: GPL-3.0-or-later
// FindIniValue on arbitrary text: the value is what follows the first
// occurrence of the key (in any letter case) up to the end of its line, and
// "NOT" only when the key occurs nowhere or that value is itself "NOT".
#include "FuzzSupport.h"
#include "core/Config.h"
#include "core/Text.h"

#include <cstddef>
#include <cstdint>

using namespace kelvanor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the key: the two the program asks for, or a key
    // of printable ASCII taken from the input (up to the first byte 0x1F).
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string key;
    switch (data[0] % 3) {
    case 0:
        key = "WINDIR95=";
        break;
    case 1:
        key = "INSTALL=";
        break;
    default: {
        const std::size_t end = text.find('\x1F');
        for (char c : text.substr(0, end)) {
            if (c > ' ' && c < 0x7F) {
                key += c;
            }
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        break;
    }
    }

    const std::string value = FindIniValue(text, key);

    // The reference: the first position where the key stands, compared in
    // place, and the rest of that line.
    std::size_t first = std::string_view::npos;
    for (std::size_t at = 0; key.size() <= text.size() && at <= text.size() - key.size(); ++at) {
        if (EqualsNoCase(text.substr(at, key.size()), key)) {
            first = at;
            break;
        }
    }
    if (first == std::string_view::npos) {
        fuzz::Check(value == "NOT", "a key that occurs nowhere gives NOT", value);
        return 0;
    }
    const std::string_view rest = text.substr(first + key.size());
    const std::string_view expected = rest.substr(0, rest.find_first_of("\r\n"));
    fuzz::Check(value == expected, "the value is the rest of the key's first line", value);
    fuzz::Check(value.find_first_of("\r\n") == std::string::npos, "a value holds no line end",
                value);
    return 0;
}
