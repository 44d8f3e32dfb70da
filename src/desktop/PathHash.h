// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

// The 64-bit hash by which the version control readers keep the paths of the
// files a working copy tracks ("/" between the names, relative to the
// working copy): FNV-1a over the bytes, with the names' letter case folded
// where the working copy's names are compared without regard to it (A-Z and
// the Latin-1 letters of UTF-8). A hash shared by chance keeps a file rather
// than offering one.

namespace kelvanor::desktop {

class PathHash {
public:
    explicit PathHash(bool foldCase = false) : fold_(foldCase) {}

    // One more byte of the path; "\" is taken for "/".
    void Add(char c) {
        auto byte = static_cast<unsigned char>(c == '\\' ? '/' : c);
        if (fold_) {
            if (byte >= 'A' && byte <= 'Z') {
                byte = static_cast<unsigned char>(byte + 32);
            } else if (afterC3_ && byte >= 0x80 && byte <= 0x9E && byte != 0x97) {
                byte = static_cast<unsigned char>(byte + 32); // À-Þ to à-þ, but ×
            }
            afterC3_ = byte == 0xC3;
        }
        hash_ = (hash_ ^ byte) * 1099511628211ULL;
    }
    void Add(std::string_view text) {
        for (char c : text) {
            Add(c);
        }
    }
    std::uint64_t value() const { return hash_; }

    static std::uint64_t Of(std::string_view path, bool foldCase = false) {
        PathHash hash(foldCase);
        hash.Add(path);
        return hash.value();
    }

private:
    std::uint64_t hash_ = 14695981039346656037ULL;
    bool fold_ = false;
    bool afterC3_ = false;
};

} // namespace kelvanor::desktop
