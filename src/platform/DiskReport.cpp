// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DiskReport.h"

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/MountInfo.h"
#include "platform/OpenInPlace.h"
#include "platform/Posix.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <optional>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kelvanor::platform {

namespace {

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

std::string JoinRelative(const std::string& directory, std::string_view name) {
    return directory.empty() ? std::string(name) : directory + "/" + std::string(name);
}

// The drive path of a folder below the drive root, given "/"-separated:
// media/deep is D:\media\deep, and "" the drive root D:\ itself.
std::string DrivePathOf(char letter, std::string_view relative) {
    std::string path{letter, ':', '\\'};
    for (char c : relative) {
        path += c == '/' ? '\\' : c;
    }
    return path;
}

} // namespace

std::string DriveRootDirectory(const Host& host, char letter) {
    letter = DriveLetterOf(letter);
    if (!IsDriveLetter(letter)) {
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
    letter = DriveLetterOf(letter);
    if (!IsDriveLetter(letter)) {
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
    letter = DriveLetterOf(letter);
    if (!IsDriveLetter(letter) || count == 0) {
        return sample;
    }
    // The drive is listed as a scan lists it, so the same entries are passed
    // over; every folder is reached from the drive root again without
    // following a link, and one swapped for a link since it was seen leads
    // nowhere. The files' lengths and identities are read together, a folder
    // at a time.
    const DriveListing listing(host, letter);
    EntryQuery query(host);

    // The `count` largest files so far, as a heap whose top is the smallest.
    std::vector<Candidate> largest;
    const auto smallestOnTop = LargerFirst;
    std::vector<std::string> pending{std::string()};
    std::uint64_t entries = 0;
    std::vector<std::string> names; // the regular files of one folder
    std::vector<std::string> paths;
    std::vector<std::string_view> pathViews;
    std::vector<std::optional<EntryInfo>> infos;
    while (!pending.empty() && !sample.cut) {
        const std::string directory = std::move(pending.back());
        pending.pop_back();
        const std::string drivePath = DrivePathOf(letter, directory);
        names.clear();
        // A folder that cannot be listed (unreadable, gone) lists nothing.
        (void)listing.EnumerateEntryKinds(drivePath, [&](const EntryKind& entry) {
            if (++entries > maxEntries) {
                sample.cut = true;
                return false;
            }
            if (entry.isDirectory) {
                pending.push_back(JoinRelative(directory, entry.name));
            } else if (!entry.isLink) {
                names.emplace_back(entry.name);
            }
            return true;
        });
        paths.clear();
        pathViews.clear();
        for (const std::string& name : names) {
            paths.push_back(drivePath.size() == 3 ? drivePath + name : drivePath + '\\' + name);
        }
        pathViews.assign(paths.begin(), paths.end());
        infos.assign(paths.size(), std::nullopt);
        query.QueryMany(pathViews, infos);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::optional<EntryInfo>& info = infos[i];
            if (!info || (info->attributes & kDirectory) != 0) {
                continue; // gone since it was listed
            }
            ++sample.filesSeen;
            Candidate candidate{JoinRelative(directory, names[i]), info->length,
                                info->identity.device, info->identity.inode};
            if (largest.size() < count) {
                largest.push_back(std::move(candidate));
                std::push_heap(largest.begin(), largest.end(), smallestOnTop);
            } else if (LargerFirst(candidate, largest.front())) {
                std::pop_heap(largest.begin(), largest.end(), smallestOnTop);
                largest.back() = std::move(candidate);
                std::push_heap(largest.begin(), largest.end(), smallestOnTop);
            }
        }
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
