// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The files that git tracks: the paths listed in the index of the work tree
// that holds a file. A tracked file is the user's own work, whatever its
// name says, and is never offered for cleaning.

namespace kelvanor::platform {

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
// this reader understands whole.
std::optional<GitIndexPaths>
ParseGitIndex(std::string_view bytes,
              const std::function<std::optional<std::string>(std::string_view name)>& sharedIndex);

// The tracked files of one drive, asked by drive path. Each work tree is
// found once per folder and its index read once, the first time a file
// below it is asked about; the paths are kept as 64-bit hashes, so that a
// hash shared by chance keeps a file rather than offering one. Asked from
// one thread.
class TrackedFiles {
public:
    TrackedFiles(const Host& host, char letter);

    // Whether git tracks the file at `drivePath` (a path of this drive):
    // it lies in a work tree (a folder holding a `.git` folder, or the
    // `.git` file of a linked work tree or a submodule, up to the host's
    // root) whose index lists it. A work tree whose index is there but
    // cannot be read tracks every file below it.
    bool Tracks(std::string_view drivePath);

    // Work trees whose index was read, for the benchmarks.
    std::size_t workTreesRead() const { return trees_.size(); }

private:
    struct WorkTree {
        bool everyFile = false;
        std::vector<std::uint64_t> files; // the paths' hashes, sorted
        std::vector<std::string> folders;
        // A file's path below the work tree is `prefix` and its drive path
        // from character `driveSkip` on, "\" read as "/".
        std::string prefix;
        std::size_t driveSkip = 3;
    };
    // The work tree that holds the folder at a host path (-1: none).
    int WorkTreeOf(const std::string& folder);
    int ReadWorkTree(const std::string& root, const std::string& gitDirectory);
    int AddWorkTree(const std::string& root, bool everyFile);

    char letter_ = 0;
    std::optional<std::string> driveRoot_; // real host path of the drive root
    std::unordered_map<std::string, int> folders_;
    std::vector<WorkTree> trees_;
    std::string lastFolder_; // the drive path of the folder asked about last
    int lastTree_ = -1;
};

} // namespace kelvanor::platform
