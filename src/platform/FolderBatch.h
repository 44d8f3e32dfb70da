// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileSystem.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading many directories of one drive the way a scan does: each directory
// is opened once, read once and closed once, and what is looked at of its
// entries (the files' own entries where they are asked for, a directory that
// its name and inode number do not settle) is read while it is open, from
// its descriptor. A helper thread reads a run of directories ahead and holds
// what it found; the thread that writes the lists hands the entries out in
// order, reading itself whatever was not held. The entries handed out are
// those of DriveListing::EnumerateEntryKinds or EnumeratePlainFiles, in the
// same order, with the same entries passed over; only a mount made below the
// drive root after the reading began is handed out as a directory, which an
// open then refuses.

namespace kelvanor::platform {

namespace detail {
struct DirectoryChecks;
struct ListingBounds;
} // namespace detail

// Which entries a reading hands out.
enum class FolderEntries {
    Kinds,      // every entry, directories told from files
    PlainFiles, // the plain files only: neither directories nor hidden
};

// One entry handed out; `name` is valid during the call only.
struct FolderEntry {
    std::string_view name;
    bool isDirectory = false;
    // A file's own entry as it was read while its directory was open (empty
    // where it could not be read); null where files are not read.
    const std::optional<EntryInfo>* info = nullptr;
};
using FolderVisitor = std::function<bool(const FolderEntry&)>;

// Names that a reading notes in each directory it reads, whatever entries it
// hands out: bit i of a directory's marks is set when the directory holds an
// entry (of any kind) named exactly names[i]. At most 32 names.
class NotedNames {
public:
    explicit NotedNames(std::vector<std::string> names);
    // The bits of the names that `name` (of `length` bytes) is.
    std::uint32_t Of(const char* name, std::size_t length) const;

private:
    std::vector<std::string> names_;
    std::uint64_t lengths_ = 0;      // bit n: a name of n bytes is noted
    std::array<bool, 256> firsts_{}; // a name beginning with this byte is noted
};

// A run of directories of one drive, and what a reader held of them.
class FolderBatch {
public:
    FolderBatch() = default;
    ~FolderBatch(); // closes a directory left open
    FolderBatch(FolderBatch&& other) noexcept;
    FolderBatch& operator=(FolderBatch&& other) noexcept;
    FolderBatch(const FolderBatch&) = delete;
    FolderBatch& operator=(const FolderBatch&) = delete;

    // Appends a directory (a drive path). `found`: a reading of its parent
    // on the same listing handed it out, having looked at it then; any other
    // (the drive root, a line of a saved tree) is looked at once more when
    // it is opened.
    void Add(std::string_view directory, bool found);

    // Forgets every directory, keeping the memory for the next run.
    void Clear();

    // The bytes of entries held, and the directories a reader got to.
    std::size_t heldBytes() const { return names_.size() + entries_.size() * sizeof(Held); }
    std::size_t heldDirectories() const { return held_; }

    std::size_t size() const { return directories_.size(); }
    bool empty() const { return directories_.empty(); }
    std::string_view directory(std::size_t index) const;
    // The noted names that directory `index` holds, once it has been visited
    // to its end (see NotedNames).
    std::uint32_t marks(std::size_t index) const { return directories_[index].marks; }

private:
    friend class FolderReader;

    enum class State : std::uint8_t { Unread, Reading, Read, Failed };
    struct Directory {
        std::uint32_t pathEnd = 0;    // in paths_
        std::uint32_t firstEntry = 0; // in entries_
        std::uint32_t endEntry = 0;
        int fd = -1;
        std::uint32_t marks = 0;
        bool ownsFd = true;
        bool found = false;
        State state = State::Unread;
    };
    enum class Kind : std::uint8_t { File, Directory };
    struct Held {
        std::uint32_t nameStart = 0; // in names_, ended by a NUL
        std::uint16_t nameLength = 0;
        Kind kind = Kind::File;
        std::optional<EntryInfo> info;
    };

    void CloseDirectory(Directory& directory);

    std::string paths_;
    std::vector<Directory> directories_;
    std::string names_;
    std::vector<Held> entries_;
    std::size_t held_ = 0; // directories a reader got to ahead, the last maybe in part
};

// One thread's means of reading directories of a listing: its buffer. Not
// shared between threads.
class FolderReader {
public:
    // `listing` must outlive the reader. With `readFiles`, each file's own
    // entry is read as QueryEntry reads it. With `noted`, which must outlive
    // the reader, each directory's marks tell the noted names it holds.
    FolderReader(const DriveListing& listing, FolderEntries what, bool readFiles,
                 const NotedNames* noted = nullptr);
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Reads the directories of `batch` in order and holds their entries,
    // until about `budget` bytes are held: the directory that passes it is
    // held in part and left open, and the directories after it are left to
    // Visit.
    void Hold(FolderBatch& batch, std::size_t budget);

    // Hands out the entries of directory `index` of `batch` in the order the
    // host returns them, the held ones first, then those read here, until
    // `visit` returns false; returns false when it did. A directory that
    // cannot be read hands out nothing. The directories of a batch are
    // visited in order, each once.
    bool Visit(FolderBatch& batch, std::size_t index, const FolderVisitor& visit);

private:
    // Opens directory `index`; false when it cannot be (it lists nothing).
    bool Open(FolderBatch& batch, std::size_t index);
    // Reads on in an open directory: one buffer of entries, or, with
    // `budget`, buffers until the batch holds that many bytes. False at the
    // end of the directory (which is then closed).
    bool ReadOn(FolderBatch& batch, std::size_t index, std::size_t budget);
    // Adds the entry `name` of directory `index` to the batch where it is
    // handed out, looked at where its type and name do not settle it.
    void Take(FolderBatch& batch, std::size_t index, const char* name, unsigned char type,
              std::uint64_t inode, const detail::ListingBounds& bounds);
    // Visits the entries [first, end) of the batch that are handed out.
    bool HandOut(const FolderBatch& batch, std::size_t first, std::size_t end,
                 const FolderVisitor& visit) const;

    const DriveListing& listing_;
    const detail::DirectoryChecks& checks_;
    const FolderEntries what_;
    const bool readFiles_;
    const NotedNames* noted_;
    std::unique_ptr<char[]> buffer_;
    bool watched_ = false; // the directory being read may hold one passed over
    std::string child_;    // the drive path of an entry of it, to tell by its name
};

} // namespace kelvanor::platform
