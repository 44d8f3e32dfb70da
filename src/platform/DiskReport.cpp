#include "platform/DiskReport.h"

#include "platform/Drives.h"
#include "platform/MountInfo.h"
#include "platform/Posix.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kelvanor::platform {

namespace {

bool NormalizeLetter(char& letter) {
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    return letter >= 'A' && letter <= 'Z';
}

// Opens a file to look at its extent map: read-only, never through a link,
// and without touching its access time where the kernel allows that.
int OpenForReading(int dirFd, const char* name) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::openat(dirFd, name, kFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM) {
        fd = ::openat(dirFd, name, kFlags);
    }
    return fd;
}

int CountExtentsOfOpenFile(int fd, std::uint32_t& extents) {
    // With no room for extents the kernel only counts them. No
    // FIEMAP_FLAG_SYNC: the tools never make the file system write.
    fiemap map{};
    map.fm_start = 0;
    map.fm_length = FIEMAP_MAX_OFFSET;
    map.fm_flags = 0;
    map.fm_extent_count = 0;
    if (::ioctl(fd, FS_IOC_FIEMAP, &map) != 0) {
        return errno == ENOTTY ? EOPNOTSUPP : errno;
    }
    extents = map.fm_mapped_extents;
    return 0;
}

struct Candidate {
    std::string relativePath;
    std::uint64_t size = 0;
};

bool LargerFirst(const Candidate& a, const Candidate& b) {
    return a.size > b.size || (a.size == b.size && a.relativePath < b.relativePath);
}

std::string JoinRelative(const std::string& directory, const char* name) {
    return directory.empty() ? std::string(name) : directory + "/" + name;
}

} // namespace

std::string DriveRootDirectory(const Host& host, char letter) {
    if (!NormalizeLetter(letter)) {
        return {};
    }
    const std::string root = host.DrivesDirectory() + "/" + letter + "/";
    char* resolved = ::realpath(root.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string real(resolved);
    std::free(resolved);
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return {};
    }
    return real;
}

std::optional<FileSystemReport> ReportFileSystem(const Host& host, char letter) {
    if (!NormalizeLetter(letter)) {
        return std::nullopt;
    }
    FileSystemReport report;
    report.rootDirectory = DriveRootDirectory(host, letter);
    if (report.rootDirectory.empty()) {
        return std::nullopt;
    }
    struct statvfs vfs {};
    if (::statvfs(report.rootDirectory.c_str(), &vfs) != 0) {
        return std::nullopt;
    }
    report.blockSize = vfs.f_frsize;
    report.totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    report.freeBytes = static_cast<std::uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    report.availableBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    report.totalInodes = vfs.f_files;
    report.freeInodes = vfs.f_ffree;
    report.maxNameLength = vfs.f_namemax;
    report.readOnly = (vfs.f_flag & ST_RDONLY) != 0;
    if (auto mount =
            FindMount(detail::ReadSmallFile("/proc/self/mountinfo"), report.rootDirectory)) {
        report.mountPoint = mount->mountPoint;
        report.fsType = mount->fsType;
        report.source = mount->source;
    }
    report.driveKind = GetDriveKind(host, letter);
    report.label = VolumeLabel(host, letter);
    return report;
}

int CountFileExtents(const std::string& hostPath, std::uint32_t& extents) {
    detail::UniqueFd fd(OpenForReading(AT_FDCWD, hostPath.c_str()));
    if (!fd.valid()) {
        return errno;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return errno;
    }
    if (!S_ISREG(st.st_mode)) {
        return EINVAL;
    }
    return CountExtentsOfOpenFile(fd.get(), extents);
}

FragmentationSample SampleLargestFiles(const Host& host, char letter, std::size_t count,
                                       std::uint64_t maxEntries) {
    FragmentationSample sample;
    const std::string rootDirectory = DriveRootDirectory(host, letter);
    if (rootDirectory.empty() || count == 0) {
        return sample;
    }
    detail::UniqueFd rootFd(::open(rootDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat rootStat {};
    if (!rootFd.valid() || ::fstat(rootFd.get(), &rootStat) != 0) {
        return sample;
    }
    struct stat systemRoot {};
    const bool haveSystemRoot = ::stat(host.root().c_str(), &systemRoot) == 0;

    // The `count` largest files so far, as a heap whose top is the smallest.
    std::vector<Candidate> largest;
    const auto smallestOnTop = LargerFirst;
    std::vector<std::string> pending{std::string()};
    std::uint64_t entries = 0;
    while (!pending.empty() && !sample.cut) {
        const std::string directory = std::move(pending.back());
        pending.pop_back();
        int dirFd = directory.empty() ? ::dup(rootFd.get())
                                      : ::openat(rootFd.get(), directory.c_str(),
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd < 0) {
            continue; // unreadable: passed over
        }
        DIR* dir = ::fdopendir(dirFd);
        if (dir == nullptr) {
            ::close(dirFd);
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            if (++entries > maxEntries) {
                sample.cut = true;
                break;
            }
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                const bool otherFileSystem = st.st_dev != rootStat.st_dev;
                const bool isSystemRoot = haveSystemRoot && st.st_dev == systemRoot.st_dev &&
                                          st.st_ino == systemRoot.st_ino;
                if (!otherFileSystem && !isSystemRoot) {
                    pending.push_back(JoinRelative(directory, name));
                }
                continue;
            }
            if (!S_ISREG(st.st_mode)) {
                continue;
            }
            ++sample.filesSeen;
            Candidate candidate{JoinRelative(directory, name),
                                static_cast<std::uint64_t>(st.st_size)};
            if (largest.size() < count) {
                largest.push_back(std::move(candidate));
                std::push_heap(largest.begin(), largest.end(), smallestOnTop);
            } else if (LargerFirst(candidate, largest.front())) {
                std::pop_heap(largest.begin(), largest.end(), smallestOnTop);
                largest.back() = std::move(candidate);
                std::push_heap(largest.begin(), largest.end(), smallestOnTop);
            }
        }
        ::closedir(dir);
    }

    std::sort(largest.begin(), largest.end(), LargerFirst);
    for (Candidate& candidate : largest) {
        FileFragments file;
        file.relativePath = std::move(candidate.relativePath);
        file.size = candidate.size;
        detail::UniqueFd fd(OpenForReading(rootFd.get(), file.relativePath.c_str()));
        struct stat st {};
        if (!fd.valid()) {
            file.error = errno;
        } else if (::fstat(fd.get(), &st) != 0) {
            file.error = errno;
        } else if (!S_ISREG(st.st_mode)) {
            file.error = EINVAL; // replaced by something else since the walk
        } else {
            file.error = CountExtentsOfOpenFile(fd.get(), file.extents);
        }
        sample.files.push_back(std::move(file));
    }
    return sample;
}

} // namespace kelvanor::platform
