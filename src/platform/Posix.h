// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small POSIX helpers shared by the platform layer's own files. Not part of
// the platform interface: nothing outside src/platform includes this.

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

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

// One read of the entries of the directory open at `fd` into `buffer` (8-byte
// aligned): the bytes read, 0 at the end of the directory, or -1 with errno.
// Reads the entries straight into a buffer of its own: a listing costs its
// reads and nothing else, as the C library's directory streams would first
// query the descriptor twice.
inline long ReadDirectoryEntries(int fd, char* buffer, std::size_t size) {
    return ::syscall(SYS_getdents64, fd, buffer, size);
}

// Hands every name of the entries one ReadDirectoryEntries read ("." and ".."
// left out), with the type the directory gave (a DT_ value; DT_UNKNOWN where
// the file system gives none) and the inode number it gave, to
// `visit(name, type, inode)` until it returns false; false when it did.
template <typename Visit> bool ForEachReadName(const char* entries, long bytes, Visit&& visit) {
    struct LinuxDirent64 {
        std::uint64_t inode;
        std::int64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };
    for (long at = 0; at < bytes;) {
        const auto* entry = reinterpret_cast<const LinuxDirent64*>(entries + at);
        at += entry->length;
        const char* name = entry->name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        if (!visit(name, entry->type, entry->inode)) {
            return false;
        }
    }
    return true;
}

// Hands every name of the directory open at `directory` ("." and ".." left
// out), with the type the directory gave, to `visit(dirFd, name, type)` until
// it returns false. Takes the descriptor over. Returns 0, or the errno of a
// read that failed after the names before it were handed out.
template <typename Visit> int ForEachHostName(UniqueFd directory, Visit&& visit) {
    alignas(std::uint64_t) std::array<char, 32 * 1024> buffer;
    for (;;) {
        const long got = ReadDirectoryEntries(directory.get(), buffer.data(), buffer.size());
        if (got <= 0) {
            return got == 0 ? 0 : errno;
        }
        const bool going = ForEachReadName(
            buffer.data(), got, [&](const char* name, unsigned char type, std::uint64_t) {
                return visit(directory.get(), name, type);
            });
        if (!going) {
            return 0;
        }
    }
}

// The same for the directory at a host path; the errno of an open that
// failed.
template <typename Visit> int ForEachHostName(const std::string& hostDirectory, Visit&& visit) {
    UniqueFd directory(::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
        return errno;
    }
    return ForEachHostName(std::move(directory), std::forward<Visit>(visit));
}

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

// The value of an environment variable, "" when it is not set.
std::string EnvironmentValue(const char* name);

// $HOME, else the home of the user's account, else "/".
std::string HomeDirectory();

// A host path made plain: no empty, "." or ".." component, no trailing "/".
// A path that does not begin with "/" gives "".
std::string PlainPath(std::string_view path);

// Whether the plain path `path` is `folder` or lies below it.
bool IsAtOrBelow(std::string_view path, std::string_view folder);

// The path with every link resolved (realpath); nothing when it is not there.
std::optional<std::string> RealPath(const std::string& path);

} // namespace kelvanor::platform::detail
