// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "scan/Reasons.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// The files of a found list as the results window listed them: for each
// path, the file that stood there when the list was read (device, inode,
// length, modification time), or nothing when no file did. The cleaning
// commands act on these files only: the user chose from what the window
// showed, not from what was written at the path later.
class ListedFiles {
public:
    // The files of a found list of drive `drive`: the commands leave a path
    // of another drive, or one beyond a mount point below its root, where it
    // is. Without a drive (0), paths of any drive are acted on.
    explicit ListedFiles(char drive = 0) : drive_(drive) {}

    // Makes room ahead for a list of about this many entries.
    void Reserve(std::size_t entries);

    // Records what `path` named when it was listed, as the next entry of the
    // list. A path listed again is the same file: it keeps what it named the
    // first time.
    void Add(std::string_view path, const std::optional<platform::FileIdentity>& identity);

    // The check that keeps a file which is no longer the listed one, with
    // `inUse` for the files that running programs hold. A path that was
    // never listed, as one whose file was missing then, names another file
    // whatever stands there now.
    platform::FileCheck CheckOf(std::string_view path, const platform::FilesInUse* inUse) const;

    // CheckOf for the paths of one command, which come in the order of the
    // list with some entries left out: each path is first compared with the
    // entry after the one found last, and looked up only when it is not that.
    class Reader {
    public:
        explicit Reader(const ListedFiles& listed) : listed_(listed) {}
        platform::FileCheck CheckOf(std::string_view path, const platform::FilesInUse* inUse);

    private:
        const ListedFiles& listed_;
        std::size_t next_ = 0;
    };

    // The entry of the list that named `path` first; nullopt for a path that
    // was never listed.
    std::optional<std::size_t> FirstEntryOf(std::string_view path) const;

    // Distinct paths listed.
    std::size_t size() const { return files_.size(); }
    // The entries of the list, in order: a path listed twice is two entries.
    std::size_t entries() const { return order_.size(); }
    std::string_view EntryPath(std::size_t entry) const { return PathOf(files_[order_[entry]]); }

private:
    // A distinct path: its bytes in `bytes_`, and its file (plain values, so
    // that the list grows by copying bytes).
    struct File {
        platform::FileIdentity identity;
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
        bool named = false;    // a file stood at the path
        std::size_t first = 0; // the entry of the list that named it first
    };
    // A slot of the table: the file's index plus one (0: free), and the low
    // half of its path's hash, so that a probe reads the file only on a match.
    struct Slot {
        std::uint32_t file = 0;
        std::uint32_t hash = 0;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::string_view PathOf(const File& file) const {
        return std::string_view(bytes_).substr(file.offset, file.length);
    }
    // The index in `files_` of the path, or kNone.
    std::size_t Find(std::string_view path, std::size_t hash) const;
    void Place(std::size_t index, std::size_t hash);
    void Rehash(std::size_t slots);
    platform::FileCheck Check(const File* file, const platform::FilesInUse* inUse) const;

    // Kept flat, so that a list of 100,000 entries is made with a few large
    // allocations: the paths' bytes one after the other, the files in the
    // order they were first listed, the list's entries as indexes of files,
    // and an open-addressed table of the files, never more than half full.
    char drive_ = 0;
    std::string bytes_;
    std::vector<File> files_;
    std::vector<std::uint32_t> order_;
    std::vector<Slot> table_;
};

// What a scan found, as the results window lists it: every path of the found
// list in order with the file it named when it was read, why it was
// selected, and the total of their lengths in bytes.
struct FoundFiles {
    ListedFiles listed;
    double totalBytes = 0;
    scan::FoundReasons reasons;
};

// Reads the found list of a scan for the results window: hands out every
// path in order with its length in bytes (0 when it cannot be read) and
// returns the total of the lengths. `entry` is called once per line.
double LoadFoundList(const platform::Host& host, std::string_view foundListPath,
                     const std::function<void(std::string_view path, long long length)>& entry);

// The same, also recording into `listed` the file that each path names, from
// the same query that gives its length.
double LoadFoundList(const platform::Host& host, std::string_view foundListPath,
                     ListedFiles& listed,
                     const std::function<void(std::string_view path, long long length)>& entry);

} // namespace kelvanor
