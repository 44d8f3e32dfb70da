// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// git's index: the paths of the files a work tree tracks. A tracked file is
// the user's own work, whatever its name says, and is never offered for
// cleaning.

namespace kelvanor::desktop {

// What an index file lists: the paths of its entries ("/" between the
// names, relative to the work tree), and the folders of a sparse index that
// stand for every path below them.
struct GitIndexPaths {
    std::vector<std::string> files;
    std::vector<std::string> folders; // each ending in "/"
};

// Reads the bytes of a git index (versions 2, 3 and 4; SHA-1 and SHA-256
// object names; a split index with the shared index that `sharedIndex`
// gives by its hexadecimal name). Nothing when the bytes are not an index
// this reader understands whole, or when their checksum is wrong.
std::optional<GitIndexPaths>
ParseGitIndex(std::string_view bytes,
              const std::function<std::optional<std::string>(std::string_view name)>& sharedIndex);

// The same reading, keeping each file's path as its PathHash (with the
// names' case folded where `foldCase` says so) and the folders of a sparse
// index as paths, each ending in "/".
struct GitIndexHashes {
    std::vector<std::uint64_t> files;
    std::vector<std::string> folders;
};
std::optional<GitIndexHashes> ReadGitIndexHashes(
    std::string_view bytes,
    const std::function<std::optional<std::string>(std::string_view name)>& sharedIndex,
    bool foldCase);

} // namespace kelvanor::desktop
