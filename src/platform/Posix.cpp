#include "platform/Posix.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor::platform::detail {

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

int CreateTemporaryAt(int dirFd, std::string_view name, unsigned mode, std::string& tempName) {
    // Keep the temporary name within the usual 255-byte limit of a name.
    constexpr std::size_t kMaxKept = 200;
    std::string prefix = ".";
    prefix.append(name.substr(0, kMaxKept));
    prefix += ".kvtmp-";

    static std::atomic<unsigned long> counter{0};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long seed = static_cast<unsigned long>(
                                 std::chrono::steady_clock::now().time_since_epoch().count()) ^
                             (static_cast<unsigned long>(::getpid()) << 20) ^
                             (counter.fetch_add(1) * 7919UL);
        std::string candidate = prefix;
        for (int i = 0; i < 6; ++i) {
            candidate += kDigits[seed % 36];
            seed /= 36;
        }
        int fd = ::openat(dirFd, candidate.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            tempName = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) {
            return -errno;
        }
    }
    return -EEXIST;
}

int SyncDirectoryAt(int dirFd) {
    UniqueFd dir(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        return errno;
    }
    if (::fsync(dir.get()) != 0 && errno != EINVAL) {
        return errno;
    }
    return 0;
}

int ReplaceAtomicallyAt(int dirFd, std::string_view name, std::string_view bytes, unsigned mode) {
    std::string leaf(name);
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
    if (hadOld && ::fchmod(temp.get(), old.st_mode & 07777) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = WriteAll(temp.get(), bytes.data(), bytes.size());
    }
    if (error == 0 && ::fsync(temp.get()) != 0) {
        error = errno;
    }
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
    directory = std::string(path.substr(0, slash == 0 ? 1 : slash));
    leaf = std::string(path.substr(slash + 1));
}

} // namespace kelvanor::platform::detail
