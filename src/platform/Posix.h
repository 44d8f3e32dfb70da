// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small POSIX helpers shared by the platform layer's own files. Not part of
// the platform interface: nothing outside src/platform includes this.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvanor::platform::detail {

// Owns one file descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// The whole of a small file (a /proc or /sys file); "" when it cannot be
// opened, what was read before an error.
std::string ReadSmallFile(const std::string& path);

// Writes all bytes, resuming after short writes and signals. Returns 0 or errno.
int WriteAll(int fd, const char* data, std::size_t size);

// Creates a new file for writing beside `name` in the directory `dirFd`, under
// a hidden temporary name (".<name>.kvtmp-<pid>-XXXXXX", never listed) that
// carries the creating process's id, with the given permission bits before
// the umask. Returns the descriptor and sets `tempName`, or returns -errno.
int CreateTemporaryAt(int dirFd, std::string_view name, unsigned mode, std::string& tempName);

// The process id carried by a name of CreateTemporaryAt's exact form, or 0
// when `name` is not one.
long TemporaryOwner(std::string_view name);

// Flushes a directory's entries to disk (after a rename in it). Returns 0 or errno.
int SyncDirectoryAt(int dirFd);

// Writes `bytes` to `name` in `dirFd` through a temporary file that is flushed
// and renamed over it, then flushes the directory. `mode` is used when the
// file does not exist yet; an existing file keeps its permission bits.
// Returns 0 or errno; on failure the old file is untouched.
int ReplaceAtomicallyAt(int dirFd, std::string_view name, std::string_view bytes, unsigned mode);

// Splits a host path at its last '/': directory (at least "/") and leaf.
void SplitHostPath(std::string_view path, std::string& directory, std::string& leaf);

} // namespace kelvanor::platform::detail
