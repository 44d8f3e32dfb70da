// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The files that running programs hold. On the program's original system a
// file that a running program has open cannot be deleted; on this host the
// delete would succeed, so the cleaning commands ask here first and keep
// such a file where it is.

namespace kelvanor::platform {

// A file as the host tells it apart: the device of its file system (as
// `st_dev` gives it) and its inode.
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileKey&) const = default;
};

// The files named by the text of /proc/locks that a lock is held on or
// waited for: POSIX record locks, open file description locks (OFDLCK) and
// flock locks. Leases and delegations, locks of the process `ownPid`, lines
// without a file and lines that are not of the kernel's form are passed over.
// In the order of the text, a file once per line that names it.
std::vector<FileKey> LockedFiles(std::string_view procLocks, long ownPid = 0);

// The files named by the text of a process's `maps`: every mapping of a file
// (its device and inode as the kernel prints them), also one whose
// descriptor was closed after it was mapped, or whose file was deleted since.
// Anonymous mappings (inode 0) and lines that are not of the kernel's form
// are passed over. In the order of the text, a file once per line.
std::vector<FileKey> MappedFiles(std::string_view procMaps);

// The files held at one moment as the process folder shows them: those a
// running program holds a lock on, and those that a running program whose
// folder this process may read holds open or has mapped. This process itself
// is no such program: what it holds open to clean a file does not keep the
// file. Read once, then asked in constant time. Another user's programs are
// not seen here unless this process may read their folders (as root); the
// cleaning commands also test each file itself just before its delete
// (EntryDeletion), which sees every opener.
class FilesInUse {
public:
    // No file held.
    FilesInUse() = default;

    // The files held now. `proc` is the host's process folder: its `locks`;
    // for every process folder `<pid>/fd` that can be read, the files that
    // its descriptors lead to (regular files and links; pipes, sockets and
    // directories are no files to clean); and for every `<pid>/maps` that
    // can be read, the files mapped into that process.
    static FilesInUse Read(const std::string& proc = "/proc");

    void Add(FileKey file) { files_.insert(file); }
    bool Holds(std::uint64_t device, std::uint64_t inode) const {
        return !files_.empty() && files_.contains(FileKey{device, inode});
    }
    std::size_t size() const { return files_.size(); }
    // What Read looked at: the process folders whose descriptors it read,
    // and the descriptors it found in them.
    std::size_t processesRead() const { return processes_; }
    std::size_t descriptorsRead() const { return descriptors_; }
    // The process folders whose mappings it read.
    std::size_t mappingsRead() const { return mappings_; }

private:
    struct Hash {
        std::size_t operator()(const FileKey& file) const {
            return static_cast<std::size_t>(file.inode * 0x9E3779B97F4A7C15ULL ^ file.device);
        }
    };
    std::unordered_set<FileKey, Hash> files_;
    std::size_t processes_ = 0;
    std::size_t descriptors_ = 0;
    std::size_t mappings_ = 0;
};

} // namespace kelvanor::platform
