// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Posix.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelvanor::platform::detail {

// Wraps POSIX calls on descriptors, paths and the environment. The longest path is
// ReplaceAtomicallyAt: it creates a temporary file in the target's directory, writes and flushes
// it, renames it over the target and then flushes the directory. TemporaryOwner reads back the
// process id that such a temporary name carries. Failures come back as errno values, negated by
// CreateTemporaryAt because its non-negative results are descriptors. PlainPath, SplitHostPath and
// IsAtOrBelow work on the text alone and never ask the file system.
void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // A signal that came before any byte was written leaves data and size as they were, so
            // the same call is simply repeated.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

namespace {

// What follows the kept name in a temporary name: the mark, the process id,
// a dash and six random characters of kDigits.
constexpr std::string_view kTemporaryMark = ".kvtmp-";
// CreateTemporaryAt writes this many characters and TemporaryOwner demands exactly as many, so
// both must change together.
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

} // namespace

int CreateTemporaryAt(int dirFd, std::string_view name, unsigned mode, std::string& tempName) {
    // Keep the temporary name within the usual 255-byte limit of a name.
    constexpr std::size_t kMaxKept = 200;
    std::string prefix = ".";
    prefix.append(name.substr(0, kMaxKept));
    prefix += kTemporaryMark;
    prefix += std::to_string(::getpid());
    prefix += '-';

    // Shared by all threads, so two calls in the same clock tick still start from different seeds.
    static std::atomic<unsigned long> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long seed = static_cast<unsigned long>(
                                 std::chrono::steady_clock::now().time_since_epoch().count()) ^
                             (static_cast<unsigned long>(::getpid()) << 20) ^
                             (counter.fetch_add(1) * 7919UL);
        std::string candidate = prefix;
        // Takes base-36 digits from the low end: a seed of 37 gives "110000". Uniqueness does not
        // rest on them, as O_EXCL refuses a name that is already there.
        for (std::size_t i = 0; i < kRandomLength; ++i) {
            candidate += kDigits[seed % kDigits.size()];
            seed /= kDigits.size();
        }
        int fd = ::openat(dirFd, candidate.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            tempName = std::move(candidate);
            return fd;
        }
        // Only a name collision is worth another attempt; any other error would meet the next name
        // as well.
        if (errno != EEXIST) {
            return -errno;
        }
    }
    return -EEXIST;
}

// For ".a.ini.kvtmp-4242-0k3z9b" the mark is at 6, the rest is "4242-0k3z9b" with its dash at 4,
// and 11 - 4 - 1 leaves the six random characters, so the result is 4242. The last mark is
// searched for, since the kept name may contain one itself.
long TemporaryOwner(std::string_view name) {
    // "." + kept name (at least one byte) + mark + pid + "-" + random part.
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (name.size() < 2 || name.front() != '.' || mark == std::string_view::npos || mark < 2) {
        return 0;
    }
    std::string_view rest = name.substr(mark + kTemporaryMark.size());
    const std::size_t dash = rest.find('-');
    // At most nine digits keep the sum below within a long. A leading zero is refused because
    // std::to_string never writes one for a process id, which also keeps 0 free to mean "not a
    // temporary name".
    if (dash == std::string_view::npos || dash == 0 || dash > 9 || rest[0] == '0' ||
        rest.size() - dash - 1 != kRandomLength) {
        return 0;
    }
    long pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        pid = pid * 10 + (c - '0');
    }
    for (char c : rest.substr(dash + 1)) {
        if (kDigits.find(c) == std::string_view::npos) {
            return 0;
        }
    }
    return pid;
}

int SyncDirectoryAt(int dirFd) {
    // A descriptor of its own is opened for reading, so this also works where dirFd was opened
    // with O_PATH, which fsync refuses.
    UniqueFd dir(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        return errno;
    }
    // EINVAL comes from file systems that cannot flush a directory, and counts as success.
    if (::fsync(dir.get()) != 0 && errno != EINVAL) {
        return errno;
    }
    return 0;
}

int ReplaceAtomicallyAt(int dirFd, std::string_view name, std::string_view bytes, unsigned mode) {
    std::string leaf(name);
    // Links are not followed: a link under this name does not count as an old file, and the rename
    // replaces the link itself, not its target.
    struct stat old {};
    bool hadOld =
        ::fstatat(dirFd, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);

    std::string tempName;
    int created = CreateTemporaryAt(dirFd, leaf, mode, tempName);
    if (created < 0) {
        return -created;
    }
    UniqueFd temp(created);
    int error = 0;
    // The mode given at creation is cut by the umask, so the old file's bits are set explicitly.
    // This happens before any byte is written.
    if (hadOld && ::fchmod(temp.get(), old.st_mode & 07777) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = WriteAll(temp.get(), bytes.data(), bytes.size());
    }
    // The bytes must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (error == 0 && ::fsync(temp.get()) != 0) {
        error = errno;
    }
    // Released first so that the destructor does not close the number a second time. A close can
    // report a late write error, which must stop the rename, but an earlier error is kept.
    if (::close(temp.Release()) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::renameat(dirFd, tempName.c_str(), dirFd, leaf.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(dirFd, tempName.c_str(), 0);
        return error;
    }
    return SyncDirectoryAt(dirFd);
}

void SplitHostPath(std::string_view path, std::string& directory, std::string& leaf) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        directory.assign(1, '.');
        leaf = std::string(path);
        return;
    }
    // "/etc" gives "/" and "etc", "/a/b" gives "/a" and "b", and "/a/" gives "/a" with an empty
    // leaf.
    directory = std::string(path.substr(0, slash == 0 ? 1 : slash));
    leaf = std::string(path.substr(slash + 1));
}

std::string ReadSmallFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd.valid()) {
        return text;
    }
    char chunk[16 * 1024];
    for (;;) {
        ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeDirectory() {
    // A HOME that is set but empty is treated like one that is not set.
    std::string home = EnvironmentValue("HOME");
    if (!home.empty()) {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/";
}

std::string PlainPath(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return {};
    }
    // Views into the caller's text; remove_prefix below moves only the local view, so they stay
    // good.
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // "/a/./b/../c/" becomes "/a/c". A ".." at the root is dropped, and one after a link
        // removes the link's name, not a part of its target.
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    std::string plain;
    for (std::string_view part : parts) {
        plain += '/';
        plain += part;
    }
    return plain.empty() ? "/" : plain;
}

bool IsAtOrBelow(std::string_view path, std::string_view folder) {
    if (folder == "/") {
        return true;
    }
    // The byte after the prefix must end a component: "/ab" begins with "/a" but is not below it.
    // The root is handled above because its own slash is already the separator.
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::optional<std::string> RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    std::string real(resolved);
    std::free(resolved);
    return real;
}

} // namespace kelvanor::platform::detail
