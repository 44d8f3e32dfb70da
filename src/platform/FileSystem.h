// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FilesInUse.h"
#include "Host.h"
#include "Mounts.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// File operations on drive-letter paths. Every function takes its paths in the
// program's own form (`D:\DOCS\A.TMP`) and answers errors as values: 0 for
// success, otherwise an errno value. Nothing here shows a window or throws.
//
// What the host's entries look like to the program:
//  1. Only directories, regular files and symbolic links are entries; sockets,
//     FIFOs and device nodes are passed over.
//  2. A symbolic link is a file entry and is never followed (only the drive
//     link `<root>/drives/X` itself is).
//  3. A name holding `\`, CR or LF is passed over: it cannot stand in a
//     drive-letter path.
//  4. A directory on another file system than its drive root, and the system
//     root itself, are passed over by every listing.
//  5. The FAT attribute value: directory 16, archive 32 on every file entry,
//     read-only 1 when the owner lacks write permission, hidden 2 when the
//     name starts with "."; system 4 and volume label 8 never occur.
//
// Defined by concern: Wildcards.cpp (name patterns), Resolve.cpp (drive paths
// to open directories), Listing.cpp (listings and probes), Entries.cpp
// (queries and attributes), Delete.cpp (deletes, single directories) and
// Copy.cpp; what they share is in FileSystemDetail.h.

namespace kelvanor::platform {

namespace detail {
class StatxRing;
struct ListingBounds;
struct DirectoryChecks;
} // namespace detail

enum Attribute : int {
    kReadOnly = 1,
    kHidden = 2,
    kSystem = 4,
    kVolumeLabel = 8,
    kDirectory = 16,
    kArchive = 32,
};

// What tells a file's contents apart from later ones: the same file (device,
// inode) with the same length and the same modification and change times.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileIdentity&) const = default;

    // The same file with the same contents: a rewrite that keeps the length
    // and puts the modification time back still moves the change time. So
    // does a change of the permissions or of the links of the file (as when
    // a delete gives the owner write permission first): a file is compared
    // before anything is changed of it. On a file system that does not keep
    // inode numbers from one look to the next (FUSE: KeepsInodeNumbers), a
    // new number alone is no other file: there the device, the length and
    // the two times tell.
    bool SameContents(const FileIdentity& other) const;
};

// What a fresh query of one entry tells.
struct EntryInfo {
    int attributes = 0;            // FAT attribute value
    std::uint64_t length = 0;      // bytes (files); 0 for directories
    std::uint64_t bytesOnDisk = 0; // the blocks the entry takes on disk
    // Seconds since the epoch; `hasCreated` is false where the file system
    // keeps no birth time.
    bool hasCreated = false;
    std::int64_t created = 0;
    std::int64_t accessed = 0;
    std::int64_t modified = 0;
    // The entry itself (a link's own, never its target's).
    FileIdentity identity;
};

// One entry handed out by an enumeration. `name` is valid during the call only.
struct DirectoryEntry {
    std::string_view name;
    int attributes = 0;
};

// Visitors return false to end the enumeration early.
using EntryVisitor = std::function<bool(const DirectoryEntry&)>;
using NameVisitor = std::function<bool(std::string_view name)>;

// First-match lookup with the plain selection: is there an entry matching the
// pattern (`*` and `?` in the last component, letter case ignored) that is
// neither a directory nor hidden? Answers a probe status: 0 found, 1 not found
// (the lookup itself worked), 2 the directory on the way is missing, 3 to 12
// the classes of other failures (ProbeStatusFromErrno).
int FindFirstPlainFile(const Host& host, std::string_view pattern);

// Maps an errno value of a failed lookup onto the probe statuses 2 to 12.
int ProbeStatusFromErrno(int error);

// Case-insensitive (A-Z and the Latin-1 letters) match of a name against a
// pattern with `*` and `?` (`?` is one character). A final ".*" also matches
// a name without an extension, so "*.*" matches every name.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Every entry of a directory with its attribute value, in the order the host
// returns them ("." and ".." are not handed out). A listing keeps to the
// mount of its drive root: it passes over a directory that another file
// system or a bind mount stands on, and the system root; a directory beyond
// one cannot be listed (EXDEV). Returns 0, or the errno with which the
// directory could not be opened.
int EnumerateDirectory(const Host& host, std::string_view directory, const EntryVisitor& visit);

// One entry as a drive walk needs it: its name (valid during the call only),
// whether it is a directory, and whether it is a symbolic link (a file entry
// that is never followed).
struct EntryKind {
    std::string_view name;
    bool isDirectory = false;
    bool isLink = false;
};
using KindVisitor = std::function<bool(const EntryKind&)>;

// The entries of EnumerateDirectory, in the same order and with the same
// entries passed over, telling only whether each is a directory. Regular
// files and links are told by the directory's own type field without a query
// of their own, so a walk over many files costs about one query per
// directory. Returns 0, or the errno with which the directory could not be
// opened.
int EnumerateEntryKinds(const Host& host, std::string_view directory, const KindVisitor& visit);

// The plain files of a directory (neither directories nor hidden), in the
// order the host returns them. Returns 0 or an errno.
int EnumeratePlainFiles(const Host& host, std::string_view directory, const NameVisitor& visit);

// The length the file system gives a directory itself, which on most file
// systems grows with the names it holds: a hint of the room a listing of it
// takes. 0 when the path is no directory.
std::uint64_t DirectoryLength(const Host& host, std::string_view directory);

// The same listings for many directories of one drive, as a scan asks them:
// the drive root is opened and the bounds of its listings are read once.
// Every directory is resolved from the drive root without following links.
// With Mounts::Cross a directory named beyond a mount (a place of the
// program's own that is a file system of its own) can be listed too; the
// directories in it are passed over all the same.
class DriveListing {
public:
    DriveListing(const Host& host, char letter, Mounts mounts = Mounts::Refuse);
    ~DriveListing();
    DriveListing(const DriveListing&) = delete;
    DriveListing& operator=(const DriveListing&) = delete;

    int EnumerateDirectory(std::string_view directory, const EntryVisitor& visit) const;
    int EnumerateEntryKinds(std::string_view directory, const KindVisitor& visit) const;
    int EnumeratePlainFiles(std::string_view directory, const NameVisitor& visit) const;

private:
    friend class FolderReader;
    int Open(std::string_view directory, int& fd) const;
    detail::ListingBounds Bounds() const;
    // How a reading of many directories tells the directories it hands out
    // apart (made on first use).
    const detail::DirectoryChecks& Checks() const;

    char letter_;
    Mounts mounts_;
    int rootFd_ = -1; // opened for reading where it can be, so it is read through itself
    bool rootReadable_ = false;
    bool rootIsSystemRoot_ = false;
    mutable std::atomic<bool> rootLent_{false}; // a reading of the root took rootFd_
    int error_ = 0;
    std::uint64_t driveDevice_ = 0;
    bool haveSystemRoot_ = false;
    std::uint64_t systemRootDevice_ = 0;
    std::uint64_t systemRootInode_ = 0;
    mutable std::once_flag checksMade_;
    mutable std::unique_ptr<detail::DirectoryChecks> checks_;
};

// Attribute value, length and time stamps of the entry at `path` (a symbolic
// link is described, not followed). Returns nothing when the entry is missing.
std::optional<EntryInfo> QueryEntry(const Host& host, std::string_view path);

// The directories holding the entries of drive paths taken one after the
// other: each is resolved from its drive root without following links and
// kept open while the next path lies in the same directory, so paths grouped
// by directory are resolved once per directory (as EntryQuery does).
class ParentDirectories {
public:
    explicit ParentDirectories(const Host& host);
    ~ParentDirectories();
    ParentDirectories(const ParentDirectories&) = delete;
    ParentDirectories& operator=(const ParentDirectories&) = delete;

    // Opens, or keeps open, the directory holding the entry `path` names:
    // `directory` is its descriptor (owned here, valid until the next call)
    // and `leaf` the entry's name in it. EINVAL for a path that is not a
    // drive path, EISDIR for a drive root, or the error of the resolution.
    // With Mounts::Refuse, a directory on the way that another file system or
    // a bind mount is mounted on is EXDEV: the path must lie on the mount of
    // its drive root, as everything a scan lists does.
    int Resolve(std::string_view path, int& directory, std::string& leaf,
                Mounts mounts = Mounts::Cross);

    // While held, a directory left for the next one stays open (requests
    // still under way may name it) until ReleaseLeft closes them all.
    void HoldLeft() { holdLeft_ = true; }
    void ReleaseLeft();

private:
    void Leave(int fd);

    const Host& host_;
    char rootLetter_ = 0; // drive of the open drive root
    int rootFd_ = -1;
    std::string parent_; // drive path of the open directory, up to its last backslash
    int parentFd_ = -1;
    Mounts parentMounts_ = Mounts::Cross; // how the open directory was resolved
    bool holdLeft_ = false;
    std::vector<int> left_;
};

// The same queries for many paths in a row, as the matcher asks them: keeps
// the last parent directory open, so paths grouped by directory are resolved
// once per directory instead of once per file. Holds nothing else.
class EntryQuery {
public:
    // How QueryMany reads the entries of a batch.
    enum class Batching {
        Ring,  // together through io_uring where the kernel offers it
        Calls, // one system call each
    };

    explicit EntryQuery(const Host& host, Batching batching = Batching::Ring);
    ~EntryQuery();
    EntryQuery(const EntryQuery&) = delete;
    EntryQuery& operator=(const EntryQuery&) = delete;

    std::optional<EntryInfo> Query(std::string_view path);

    // Query for each of `paths` (`entries` as many), the entries read
    // together; each answer is what Query gives for its path.
    void QueryMany(std::span<const std::string_view> paths,
                   std::span<std::optional<EntryInfo>> entries);

    // Whether QueryMany reads through io_uring (known after its first batch).
    bool UsesRing() const { return ring_ != nullptr; }

private:
    const Host& host_;
    ParentDirectories directories_;
    Batching batching_;
    bool ringTried_ = false;
    std::unique_ptr<detail::StatxRing> ring_;
};

// Gives the owner write permission. A symbolic link is left as it is.
int SetAttributesNormal(const Host& host, std::string_view path);

// Deletes one file entry (a symbolic link is removed as a link). Every
// directory on the way is resolved without following symbolic links, so a
// directory replaced by a link leads nowhere. Directories are refused. With
// Mounts::Refuse no mount point on the way is entered (EXDEV).
int DeleteFile(const Host& host, std::string_view path, Mounts mounts = Mounts::Cross);

// What is checked of a file that a list showed, on the entry itself as it
// is found (without following links) just before a command deletes or copies
// it. A file that a running program holds (`inUse`) is kept: EBUSY; a
// command's delete also tests the file itself then (EntryDeletion). With
// `againstListing`, a file that is no longer the one listed is kept too
// (ESTALE): another file at the path, or other contents (FileIdentity::
// SameContents: its change time too); `listed` empty says that nothing stood
// at the path when the list was made, so whatever stands there now is
// another file. With `drive`
// (the letter of the drive a list was made of), a path of another drive, or
// one that passes through a mount point below the drive root, is kept too
// (EXDEV): a scan lists neither.
struct FileCheck {
    const FilesInUse* inUse = nullptr;
    bool againstListing = false;
    std::optional<FileIdentity> listed;
    char drive = 0;
};

// Forced deletes of many paths in a row, as Clean all makes them: the
// directory of each path is resolved as ParentDirectories resolves it; then
// the entry's length is read, the owner's write permission given back when
// it lacks it (a link is left as it is), and the entry deleted, with the
// rules of SetAttributesNormal and DeleteFile.
class EntryDeletion {
public:
    explicit EntryDeletion(const Host& host);

    // Returns 0 when the entry was deleted, else the error. `length` is the
    // entry's length before the delete, 0 when it cannot be read. An entry
    // that `check` keeps is left untouched (EBUSY, ESTALE, EXDEV). With
    // `unchangedSince`, an entry that is no longer that file with those
    // contents (its change time too) is kept (ESTALE). A socket, FIFO or
    // device node standing at the path is left as it is (EINVAL).
    //
    // With `check.inUse`, a regular file is also tested itself right before
    // its delete: it is opened (without following a link) and held under a
    // write lease, which the kernel grants only while no other open file of
    // any process refers to it (a mapping too), and keeps every other open
    // waiting until the delete is made. A file the lease is refused for is
    // kept (EBUSY). Where the lease cannot be had for a reason that says
    // nothing of other openers (not the caller's own file, a file system
    // without leases, a file that cannot be opened), `check.inUse` alone
    // decides.
    int ForceDelete(std::string_view path, long long& length,
                    const FileIdentity* unchangedSince = nullptr, const FileCheck& check = {});

private:
    const Host& host_;
    ParentDirectories directories_;
};

// Deletes the plain files (neither directories nor hidden; a link is removed
// as a link) matching a pattern (`*`, `?` in the last component). Returns the
// number deleted: 0 also when its directory is reached only through a mount
// point and `mounts` refuses them.
int DeleteFiles(const Host& host, std::string_view pattern, Mounts mounts = Mounts::Cross);

// What a copy may replace at its target, checked right before the complete
// copy takes the target's name: by default whatever stands there; with
// `nothing`, nothing at all (EEXIST when a file came there meanwhile); with
// `only`, the very file it describes, unchanged (FileIdentity::SameContents;
// ESTALE when another file or other contents stand there, or none).
struct TargetCheck {
    bool nothing = false;
    std::optional<FileIdentity> only;

    static TargetCheck Nothing() { return TargetCheck{true, std::nullopt}; }
    static TargetCheck Only(const FileIdentity& file) { return TargetCheck{false, file}; }
};

// Copies a regular file over `target`: the copy is written under a temporary
// name beside the target with the source's bytes, permissions and times, then
// renamed over the target. A symbolic link is copied as a link with the same
// target text and times, never followed. On failure the target is as it was.
// Neither path follows a symbolic link on the way.
int CopyFile(const Host& host, std::string_view source, std::string_view target,
             const TargetCheck& replacing = {});

// Whether the entries at two drive paths hold the same: two regular files
// with the same bytes, or two symbolic links with the same target text.
// False when either is missing or of another kind. No link is followed.
bool SameContents(const Host& host, std::string_view first, std::string_view second);

// Renames the file or link at `from` to `to` (on one file system), replacing
// a file or link that stands there, and flushes both directories. No link is
// followed on the way; a directory is never moved nor replaced (EISDIR).
int MoveEntry(const Host& host, std::string_view from, std::string_view to);

// Many copies made as CopyFile makes them (a link as a link), flushed to disk
// together: each Add writes a complete copy under a temporary name beside its
// target without flushing it; Commit flushes every copy, renames each over
// its target and flushes each target directory once. Until a copy's rename
// its target is as it was, and a crash before it leaves only a temporary. A
// batch not committed removes its temporaries when destroyed.
class CopyBatch {
public:
    explicit CopyBatch(const Host& host);
    ~CopyBatch();
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;

    // Writes one copy. Returns 0, or the errno that made it fail (nothing of
    // it is left then). A source that `check` keeps (EBUSY, ESTALE, EXDEV)
    // is not read at all.
    int Add(std::string_view source, std::string_view target, const FileCheck& check = {});
    // Keeps the place of a copy that is not to be made: Commit answers
    // `error` for it.
    void AddFailed(int error) { entries_.emplace_back().error = error; }

    // Copies added and not yet committed, and their bytes.
    std::size_t Pending() const { return entries_.size(); }
    std::uint64_t PendingBytes() const { return pendingBytes_; }

    // Makes the batch durable and empties it. One value per Add, in order:
    // 0 when that copy is complete and on disk under its target's name, else
    // an errno (its target is then as it was, or holds the complete copy
    // whose directory could not be flushed). `sources` receives, one per Add,
    // the identity of the source as it was copied.
    std::vector<int> Commit(std::vector<FileIdentity>* sources = nullptr);

private:
    struct Entry {
        FileIdentity source;
        int error = 0;
        int output = -1;   // the open temporary, until Commit
        bool link = false; // a link written under `tempName`, until Commit
        std::size_t directory = 0;
        std::string tempName;
        std::string leaf;
    };
    struct Directory {
        int fd = -1;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool flushed = false; // its file system flushed after the copies were written
        bool renamed = false;
        int error = 0;
    };
    int Write(std::string_view source, std::string_view target, const FileCheck& check,
              Entry& entry);
    void Discard();

    const Host& host_;
    ParentDirectories sources_;
    ParentDirectories targets_;
    std::vector<Entry> entries_;
    std::vector<Directory> directories_;
    std::uint64_t pendingBytes_ = 0;
};

// Makes one directory (the parent must exist).
int MakeDirectory(const Host& host, std::string_view path);

// Removes one empty directory: never one that a file system is mounted on
// (EBUSY), nor, with Mounts::Refuse, one reached through a mount point.
int RemoveDirectory(const Host& host, std::string_view path, Mounts mounts = Mounts::Cross);

} // namespace kelvanor::platform
