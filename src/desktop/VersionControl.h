// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/HomeRules.h"
#include "platform/Host.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The files that version control owns, which the filters never select:
//  1. a file that git tracks: one that the index of the git work tree that
//     holds it lists (a linked work tree's or a submodule's .git file
//     followed, core.worktree honoured, names compared without regard to case
//     on vfat and exfat or where core.ignorecase says so); every file of a
//     work tree whose .git file, repository or index cannot be read whole;
//  2. a file that Mercurial's dirstate or Subversion's wc.db lists, in the
//     working copy that holds it; every file of one whose state cannot be
//     read;
//  3. every file of a Bazaar, Fossil, Darcs, Pijul or Jujutsu working copy;
//  4. every file of a repository itself: a bare git repository, a
//     Subversion repository, a Mercurial store.
// Where the working copies and repositories are is told by the names their
// folders hold (kMarkerNames), which the walk notes as it lists each folder:
// no folder is looked at again to find them.

namespace kelvanor::desktop {

// The names that mark a working copy or a repository, in the order of their
// bits in a folder's marks.
enum class Marker : std::uint8_t {
    Git,
    Mercurial,
    Subversion,
    Bazaar,
    FossilCheckout,
    FossilCheckoutOld,
    Darcs,
    Pijul,
    Jujutsu,
    Head,
    Objects,
    Refs,
    Format,
    Db,
    Hooks,
    Conf,
    Requires,
    Store,
};
inline constexpr std::array<std::string_view, 18> kMarkerNames = {
    ".git", ".hg",     ".svn", ".bzr",   ".fslckout", "_FOSSIL_", "_darcs", ".pijul",   ".jj",
    "HEAD", "objects", "refs", "format", "db",        "hooks",    "conf",   "requires", "store"};

constexpr std::uint32_t MarkBit(Marker marker) {
    return std::uint32_t{1} << static_cast<unsigned>(marker);
}

// Whether a folder holding the names of `marks` is a working copy or a
// repository.
bool MarksAnOwner(std::uint32_t marks);

// The marks of the folder entries `names`.
std::uint32_t MarksOfNames(const std::vector<std::string>& names);

// The folders of one drive that a listing found to be working copies or
// repositories, by their marks. Filled on one thread, then read.
class MarkedFolders {
public:
    // The folder at drive path `folder` (with or without its final "\")
    // holds the noted names of `marks`; kept only where they mark an owner.
    void Record(std::string_view folder, std::uint32_t marks);
    // The folder was listed only in part: it is looked at again when asked.
    void RecordUnknown(std::string_view folder);

    // The marks of a folder (drive path ending in "\"): 0 for one the
    // listing found none in; nothing for one listed only in part.
    std::optional<std::uint32_t> MarksOf(const std::string& folder) const;

    // The folders that mark an owner, with their marks.
    const std::unordered_map<std::string, std::uint32_t>& folders() const { return folders_; }

private:
    std::unordered_map<std::string, std::uint32_t> folders_;
    std::unordered_set<std::string> unknown_;
};

// What kind of working copy or repository an owner of files is.
enum class OwnerKind;

// Tells which protection keeps a file of one drive, asked by drive path in
// the order of a file list (each folder's files one after the other). A
// working copy's state is read once: with the owners a listing found and
// helper threads, all of them are read at once in the background, and a
// question waits only for the working copy it is about; otherwise the
// first time a file below it is asked about. Asked from one thread.
class VersionControl {
public:
    // `marked`: the owners a listing of the drive found, for every folder it
    // listed; without it each folder is looked at when first asked about.
    // `caseInsensitive`: the drive's file system ignores the names' case.
    // `helpers`: threads that read the working copies' states ahead (0:
    // each is read on the asking thread when first asked about).
    VersionControl(const platform::Host& host, char letter, const MarkedFolders* marked,
                   bool caseInsensitive, int helpers = 0);
    ~VersionControl();
    VersionControl(const VersionControl&) = delete;
    VersionControl& operator=(const VersionControl&) = delete;

    // The protection that keeps the file at `drivePath`, the nearest working
    // copy or repository first; Protection::None for a file none keeps.
    Protection Keeps(std::string_view drivePath);

    // Working copies whose state was read, for the benchmarks.
    std::size_t ownersRead() const;

private:
    struct Owner;
    const std::vector<int>& OwnersOf(const std::string& folder);
    std::uint32_t FolderMarks(const std::string& folder);
    void AddOwners(std::uint32_t marks, const std::string& hostFolder, const std::string& base,
                   std::vector<int>& owners);
    int AddOwner(OwnerKind kind, const std::string& hostFolder, const std::string& base);
    void AddWorkTreesElsewhere();
    void Load(Owner& owner);
    void Loaded(Owner& owner);
    void ReadAhead(int helpers);
    Protection KeptBy(Owner& owner, std::string_view drivePath);

    const platform::Host& host_;
    char letter_ = 0;
    const MarkedFolders* marked_;
    bool caseInsensitive_ = false;
    std::optional<std::string> driveRoot_; // real host path of the drive root
    std::vector<std::unique_ptr<Owner>> owners_;
    std::vector<int> aboveDrive_; // owners whose folder holds the drive's root
    std::unordered_map<std::string, std::vector<int>> ownersAt_;  // by drive folder
    std::unordered_map<std::string, std::vector<int>> elsewhere_; // core.worktree roots
    std::unordered_map<std::string, std::uint32_t> probed_;       // folders looked at
    std::string lastFolder_;
    std::vector<int> lastOwners_;
    // Reading ahead: the owners to read, in order, and the next one free.
    std::vector<Owner*> ahead_;
    std::atomic<std::size_t> nextAhead_{0};
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> readers_;
};

} // namespace kelvanor::desktop
