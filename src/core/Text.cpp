// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Text.h"

#include <string>
#include <utility>

namespace kelvanor {

namespace {

// Lead byte of the UTF-8 sequences C3 80..C3 BF (the Latin-1 letters
// U+00C0..U+00FF).
constexpr unsigned char kLatin1Lead = 0xC3;

// The small form of one byte, given the byte before it: A-Z, and the second
// byte of a Latin-1 capital (C3 80..C3 9E) other than the multiplication sign
// (C3 97).
inline unsigned char FoldByte(unsigned char previous, unsigned char c) {
    if (c >= 'A' && c <= 'Z') {
        return static_cast<unsigned char>(c + 0x20);
    }
    if (previous == kLatin1Lead && c >= 0x80 && c <= 0x9E && c != 0x97) {
        return static_cast<unsigned char>(c + 0x20);
    }
    return c;
}

inline unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// Scratch buffers for the searches: the matcher asks millions of them, so the
// folded copies reuse their memory instead of allocating each time.
struct SearchScratch {
    std::string text;
    std::string fragment;
};

SearchScratch& Scratch() {
    thread_local SearchScratch scratch;
    return scratch;
}

} // namespace

void FoldCaseInto(std::string_view text, std::string& out) {
    out.resize(text.size());
    unsigned char previous = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = Byte(text[i]);
        out[i] = static_cast<char>(FoldByte(previous, c));
        previous = c;
    }
}

std::string FoldCase(std::string_view text) {
    std::string folded;
    FoldCaseInto(text, folded);
    return folded;
}

std::size_t FindNoCase(std::string_view text, std::string_view fragment) {
    if (fragment.size() > text.size()) {
        return std::string_view::npos;
    }
    SearchScratch& scratch = Scratch();
    FoldCaseInto(text, scratch.text);
    FoldCaseInto(fragment, scratch.fragment);
    return std::string_view(scratch.text).find(scratch.fragment);
}

bool ContainsNoCase(std::string_view text, std::string_view fragment) {
    return FindNoCase(text, fragment) != std::string_view::npos;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Folding keeps the length, so texts of different lengths never match.
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char previousA = 0;
    unsigned char previousB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned char ca = Byte(a[i]);
        const unsigned char cb = Byte(b[i]);
        if (FoldByte(previousA, ca) != FoldByte(previousB, cb)) {
            return false;
        }
        previousA = ca;
        previousB = cb;
    }
    return true;
}

std::string CounterText(long long value) {
    // std::to_string writes the minus of a negative value itself.
    if (value < 0) {
        return std::to_string(value);
    }
    std::string text(1, ' ');
    text += std::to_string(value);
    return text;
}

namespace {

bool ContinuesACharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (char byte : text) {
        count += ContinuesACharacter(byte) ? 0 : 1;
    }
    return count;
}

std::string_view LastCharacters(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    while (count > 0 && start > 0) {
        --start;
        if (!ContinuesACharacter(text[start])) {
            --count;
        }
    }
    return text.substr(start);
}

FragmentSet::FragmentSet(std::vector<std::string> fragments) : fragments_(std::move(fragments)) {
    for (const std::string& fragment : fragments_) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(fragment.data());
        if (fragment.empty()) {
            emptyFragment_ = true;
        } else if (fragment.size() == 1) {
            firstBytes_.set(bytes[0]);
        } else {
            firstPairs_.set(static_cast<std::size_t>(bytes[0]) << 8 | bytes[1]);
            if (fragment.size() < 4) {
                shortFragment_ = true;
            } else {
                secondPairs_.set(static_cast<std::size_t>(bytes[2]) << 8 | bytes[3]);
            }
        }
    }
}

bool FragmentSet::FoundIn(std::string_view text) const {
    if (emptyFragment_) {
        return true;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (firstBytes_.test(bytes[at])) {
            return true;
        }
        if (at + 1 == text.size() ||
            !firstPairs_.test(static_cast<std::size_t>(bytes[at]) << 8 | bytes[at + 1])) {
            continue;
        }
        // Most places that begin like a fragment (the "\." of any hidden
        // folder, the "\n" of "\notes") differ from every fragment in the
        // next two bytes; unless a fragment is shorter than four bytes, those
        // must be the third and fourth bytes of one before any is compared.
        if (!shortFragment_ &&
            (at + 3 >= text.size() ||
             !secondPairs_.test(static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3]))) {
            continue;
        }
        const std::string_view rest = text.substr(at);
        for (const std::string& fragment : fragments_) {
            if (fragment.size() > 1 && rest.starts_with(fragment)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace kelvanor
