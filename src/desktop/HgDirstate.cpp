// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/HgDirstate.h"

namespace kelvanor::desktop {

namespace {

bool Big32(std::string_view bytes, std::size_t at, std::uint32_t& value) {
    if (at > bytes.size() || bytes.size() - at < 4) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return true;
}

bool Big16(std::string_view bytes, std::size_t at, std::uint32_t& value) {
    if (at > bytes.size() || bytes.size() - at < 2) {
        return false;
    }
    value = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 8) |
            static_cast<unsigned char>(bytes[at + 1]);
    return true;
}

// The first format: 40 bytes of the parents' node ids, then entries of a
// state byte, mode, size and modification time (4 bytes each), the length
// of the name (4 bytes) and the name ("\0" and the copy source after it
// where the file was copied).
constexpr std::size_t kParents = 40;
constexpr std::size_t kEntryHead = 17;

// dirstate-v2: the docket's marker, two parents of 32 bytes, the tree's
// metadata, the data file's size and the length of its id, then the id.
constexpr std::string_view kDocketMarker = "dirstate-v2\n";
constexpr std::size_t kTreeMetadata = 44;
constexpr std::size_t kNodeSize = 44;
// A node holds an entry when the file is tracked in the working copy, in the
// first parent, or the second parent knows it.
constexpr std::uint32_t kHasEntry = 1u | 2u | 4u;

} // namespace

std::optional<std::vector<std::string>> ParseHgDirstate(std::string_view bytes) {
    if (bytes.size() < kParents || bytes.starts_with(kDocketMarker)) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    std::size_t at = kParents;
    while (at < bytes.size()) {
        std::uint32_t length = 0;
        const char state = bytes[at];
        if (state != 'n' && state != 'a' && state != 'r' && state != 'm') {
            return std::nullopt;
        }
        if (!Big32(bytes, at + 13, length) || bytes.size() - at - kEntryHead < length) {
            return std::nullopt;
        }
        std::string_view name = bytes.substr(at + kEntryHead, length);
        name = name.substr(0, name.find('\0'));
        if (name.empty()) {
            return std::nullopt;
        }
        paths.emplace_back(name);
        at += kEntryHead + length;
    }
    return paths;
}

std::optional<HgDocket> ParseHgDocket(std::string_view bytes) {
    const std::size_t metadata = kDocketMarker.size() + 64;
    const std::size_t sizeAt = metadata + kTreeMetadata;
    if (!bytes.starts_with(kDocketMarker) || bytes.size() < sizeAt + 5) {
        return std::nullopt;
    }
    HgDocket docket;
    const std::size_t idLength = static_cast<unsigned char>(bytes[sizeAt + 4]);
    if (!Big32(bytes, metadata, docket.rootStart) ||
        !Big32(bytes, metadata + 4, docket.rootCount) || !Big32(bytes, sizeAt, docket.dataSize) ||
        idLength == 0 || bytes.size() < sizeAt + 5 + idLength) {
        return std::nullopt;
    }
    const std::string_view id = bytes.substr(sizeAt + 5, idLength);
    if (id.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        return std::nullopt;
    }
    docket.dataFile = "dirstate." + std::string(id);
    return docket;
}

std::optional<std::vector<std::string>> ParseHgDirstateV2(std::string_view data,
                                                          const HgDocket& docket) {
    if (docket.dataSize > data.size()) {
        return std::nullopt;
    }
    data = data.substr(0, docket.dataSize);
    std::vector<std::string> paths;
    // The nodes still to look at, as runs of nodes; every node lies within
    // the data, so there are never more nodes to look at than fit in it.
    struct Run {
        std::uint32_t start;
        std::uint32_t count;
    };
    std::vector<Run> runs = {{docket.rootStart, docket.rootCount}};
    std::size_t visited = 0;
    const std::size_t mostNodes = data.size() / kNodeSize;
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        if (run.start > data.size() || run.count > (data.size() - run.start) / kNodeSize) {
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < run.count; ++i) {
            if (++visited > mostNodes) {
                return std::nullopt; // a loop of children
            }
            const std::size_t node = run.start + std::size_t{i} * kNodeSize;
            std::uint32_t pathStart = 0;
            std::uint32_t pathLength = 0;
            std::uint32_t childrenStart = 0;
            std::uint32_t childrenCount = 0;
            std::uint32_t flags = 0;
            if (!Big32(data, node, pathStart) || !Big16(data, node + 4, pathLength) ||
                !Big32(data, node + 14, childrenStart) || !Big32(data, node + 18, childrenCount) ||
                !Big16(data, node + 30, flags) || pathStart > data.size() ||
                pathLength > data.size() - pathStart) {
                return std::nullopt;
            }
            if ((flags & kHasEntry) != 0) {
                if (pathLength == 0) {
                    return std::nullopt;
                }
                paths.emplace_back(data.substr(pathStart, pathLength));
            }
            if (childrenCount > 0) {
                runs.push_back({childrenStart, childrenCount});
            }
        }
    }
    return paths;
}

bool RequiresDirstateV2(std::string_view lines) {
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line == "dirstate-v2") {
            return true;
        }
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
    return false;
}

} // namespace kelvanor::desktop
