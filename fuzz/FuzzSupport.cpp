// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kelvanor::fuzz {

namespace {

// Gives the fuzz targets a temporary drive tree to work in, line and input splitters, and the
// abort that ends a failed check. A ScratchRoot creates its tree when constructed and deletes it
// when destroyed; mkdtemp fills in the X's of the pattern, so each root has a directory of its
// own. The splitters and Fail share no state with it.
std::string MakeScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "kelvanor-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    fs::create_directories(pattern + "/drives/C/KELVANOR/SaveArea");
    fs::create_directories(pattern + "/drives/C/WINDOWS");
    fs::create_directories(pattern + "/drives/D");
    return pattern;
}

} // namespace

// host_ is built from path_, so path_ must stay declared before it in the class.
ScratchRoot::ScratchRoot() : path_(MakeScratchDirectory()), host_(path_) {}

ScratchRoot::~ScratchRoot() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchRoot::Files() const {
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(path_); it != fs::end(it); ++it) {
        // is_directory follows links, so a link to a directory needs the second test to be listed.
        if (!it->is_directory() || it->is_symlink()) {
            files.push_back(fs::relative(it->path(), path_).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> ReferenceLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines.emplace_back(text); // no line end after the last line
            break;
        }
        lines.emplace_back(text.substr(0, end));
        // "a\r\nb" gives two lines, but "a\n\rb" gives three with an empty one between. A text
        // ending in a line end adds no empty line, as nothing is left to loop on.
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crLf ? 2 : 1));
    }
    return lines;
}

void Fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) {
        std::fprintf(stderr, "  detail (%zu bytes): ", detail.size());
        for (unsigned char c : detail.substr(0, 400)) {
            // The backslash is escaped too, so a printed \x always marks an escaped byte.
            if (c >= 0x20 && c < 0x7F && c != '\\') {
                std::fputc(c, stderr);
            } else {
                std::fprintf(stderr, "\\x%02X", c);
            }
        }
        std::fputc('\n', stderr);
    }
    std::abort();
}

std::vector<std::string_view> SplitInput(const std::uint8_t* data, std::size_t size, char separator,
                                         std::size_t parts) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> split;
    // Splits at most parts - 1 times: "a|b|c" in 2 parts gives "a" and "b|c". Missing parts are
    // still pushed, so callers may index up to parts - 1. The views point into data.
    while (split.size() + 1 < parts) {
        const std::size_t at = rest.find(separator);
        if (at == std::string_view::npos) {
            split.push_back(rest);
            rest = {};
        } else {
            split.push_back(rest.substr(0, at));
            rest.remove_prefix(at + 1);
        }
    }
    split.push_back(rest);
    return split;
}

} // namespace kelvanor::fuzz
