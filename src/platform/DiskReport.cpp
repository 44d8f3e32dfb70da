// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DiskReport.h"

#include "platform/Drives.h"
#include "platform/MountInfo.h"
#include "platform/OpenInPlace.h"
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

// Opens a file to look at its extent map: read-only, only when it is a
// regular file (looked at first, so a FIFO or a device node is never opened),
// never through a link, and without touching its access time where the
// kernel allows that.
int OpenForReading(int dirFd, const char* name, detail::UniqueFd& file, struct stat& st) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK;
    int error = detail::OpenRegularFileAt(dirFd, name, kFlags | O_NOATIME, file, st);
    if (error == EPERM) {
        error = detail::OpenRegularFileAt(dirFd, name, kFlags, file, st);
    }
    return error;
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
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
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
    std::string directory;
    std::string leaf;
    detail::SplitHostPath(hostPath, directory, leaf);
    detail::UniqueFd dirFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid()) {
        return errno;
    }
    detail::UniqueFd fd;
    struct stat st {};
    if (int error = OpenForReading(dirFd.get(), leaf.c_str(), fd, st)) {
        return error;
    }
    return CountExtentsOfOpenFile(fd.get(), extents);
}

FragmentationSample FindLargestFiles(const Host& host, char letter, std::size_t count,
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
        // Reached from the root again without following a link: a folder
        // swapped for a link since it was seen leads nowhere.
        detail::UniqueFd opened;
        if (detail::OpenDirectoryBeneath(rootFd.get(), directory, O_RDONLY, opened) != 0) {
            continue; // unreadable or gone: passed over
        }
        DIR* dir = ::fdopendir(opened.get());
        if (dir == nullptr) {
            continue;
        }
        opened.Release();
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
                                static_cast<std::uint64_t>(st.st_size), st.st_dev, st.st_ino};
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
        file.device = candidate.device;
        file.inode = candidate.inode;
        sample.files.push_back(std::move(file));
    }
    return sample;
}

void CountFragments(const Host& host, char letter, FragmentationSample& sample) {
    const std::string rootDirectory = DriveRootDirectory(host, letter);
    detail::UniqueFd rootFd;
    if (!rootDirectory.empty()) {
        rootFd.Reset(::open(rootDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    for (FileFragments& file : sample.files) {
        file.extents = 0;
        if (!rootFd.valid()) {
            file.error = ENOENT;
            continue;
        }
        // Every folder on the way is reached again from the drive root
        // without following a link or leaving its file system, and the file
        // is opened only when it is still the regular file the walk found.
        const std::size_t slash = file.relativePath.rfind('/');
        const std::string_view folder = slash == std::string::npos
                                            ? std::string_view()
                                            : std::string_view(file.relativePath).substr(0, slash);
        const std::string leaf =
            slash == std::string::npos ? file.relativePath : file.relativePath.substr(slash + 1);
        detail::UniqueFd dirFd;
        detail::UniqueFd fd;
        struct stat st {};
        if (int error = detail::OpenDirectoryBeneath(rootFd.get(), folder, O_PATH, dirFd)) {
            file.error = error;
        } else if (int failed = OpenForReading(dirFd.get(), leaf.c_str(), fd, st)) {
            file.error = failed;
        } else if (file.inode != 0 && (static_cast<std::uint64_t>(st.st_dev) != file.device ||
                                       static_cast<std::uint64_t>(st.st_ino) != file.inode)) {
            file.error = ESTALE; // another file in its place since the walk
        } else {
            file.error = CountExtentsOfOpenFile(fd.get(), file.extents);
        }
    }
}

FragmentationSample SampleLargestFiles(const Host& host, char letter, std::size_t count,
                                       std::uint64_t maxEntries) {
    FragmentationSample sample = FindLargestFiles(host, letter, count, maxEntries);
    CountFragments(host, letter, sample);
    return sample;
}

} // namespace kelvanor::platform
