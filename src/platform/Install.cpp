#include "Install.h"
#include "Posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

extern char** environ;

namespace kelvanor::platform {

namespace {

std::string ParentOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string DriveEntryPath(const Host& host, char letter) {
    return host.DrivesDirectory() + "/" + letter;
}

// mountinfo writes blanks, tabs, newlines and backslashes in a mount point as
// three-digit octal escapes (\040).
std::string UnescapeMountPoint(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        bool escape = field[i] == '\\' && i + 3 < field.size();
        for (std::size_t k = 1; escape && k <= 3; ++k) {
            escape = field[i + k] >= '0' && field[i + k] <= '7';
        }
        if (escape) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Splits a path below `prefix` ("/media/") into its components; nothing when
// the path is not below it or holds an empty component.
std::optional<std::vector<std::string_view>> ComponentsBelow(std::string_view path,
                                                             std::string_view prefix) {
    if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = path.substr(prefix.size());
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (part.empty()) {
            return std::nullopt;
        }
        parts.push_back(part);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return parts;
}

bool IsMediaMount(std::string_view mountPoint, std::string_view userName) {
    if (auto parts = ComponentsBelow(mountPoint, "/media/")) {
        if (parts->size() == 1) {
            return true;
        }
        return parts->size() == 2 && !userName.empty() && (*parts)[0] == userName;
    }
    if (auto parts = ComponentsBelow(mountPoint, "/run/media/")) {
        return parts->size() == 2 && !userName.empty() && (*parts)[0] == userName;
    }
    return false;
}

// Creates a fresh temporary file beside `target`, in the program's own
// temporary form, so one left by a killed run is removed by a later one;
// returns its descriptor and name, or -1 with errno set.
int CreateTemporaryBeside(const std::string& target, std::string& temporaryName) {
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string_view leaf = slash == std::string::npos
                                      ? std::string_view(target)
                                      : std::string_view(target).substr(slash + 1);
    detail::UniqueFd dirFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid()) {
        return -1;
    }
    std::string name;
    const int fd = detail::CreateTemporaryAt(dirFd.get(), leaf, 0600, name);
    if (fd < 0) {
        errno = -fd;
        return -1;
    }
    temporaryName = (slash == std::string::npos ? std::string() : directory) + name;
    return fd;
}

// Flushes, sets the mode, closes and renames the temporary file over the
// target; removes it on any failure.
int FinishTemporary(int fd, const std::string& temporaryName, const std::string& target,
                    unsigned mode, int error) {
    if (error == 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporaryName.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporaryName.c_str());
    }
    return error;
}

} // namespace

std::string RunningProgramDirectory() {
    std::string buffer(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return {};
    }
    buffer.resize(static_cast<std::size_t>(length));
    return ParentOf(buffer);
}

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    return {};
}

std::string DataHomeDirectory() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return data;
    }
    return HomeDirectory() + "/.local/share";
}

std::string UserName() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name) {
        return entry->pw_name;
    }
    return {};
}

std::vector<std::string> SelectMediaMounts(std::string_view mountInfo, std::string_view userName) {
    std::vector<std::string> mounts;
    while (!mountInfo.empty()) {
        std::size_t end = mountInfo.find('\n');
        std::string_view line = mountInfo.substr(0, end);
        mountInfo = end == std::string_view::npos ? std::string_view() : mountInfo.substr(end + 1);
        // Fields: mount id, parent id, major:minor, root, mount point, ...
        std::string_view field;
        for (int index = 0; index < 5 && !line.empty(); ++index) {
            std::size_t blank = line.find(' ');
            field = line.substr(0, blank);
            line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
            if (index < 4) {
                field = {};
            }
        }
        if (field.empty()) {
            continue;
        }
        std::string mountPoint = UnescapeMountPoint(field);
        if (IsMediaMount(mountPoint, userName)) {
            mounts.push_back(std::move(mountPoint));
        }
    }
    std::sort(mounts.begin(), mounts.end());
    mounts.erase(std::unique(mounts.begin(), mounts.end()), mounts.end());
    return mounts;
}

std::vector<std::string> MountedMediaVolumes() {
    std::optional<std::string> table = ReadHostFile("/proc/self/mountinfo");
    return table ? SelectMediaMounts(*table, UserName()) : std::vector<std::string>{};
}

bool HostEntryExists(const std::string& hostPath) {
    struct stat info {};
    return ::lstat(hostPath.c_str(), &info) == 0;
}

bool HostIsDirectory(const std::string& hostPath) {
    struct stat info {};
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HostIsExecutableFile(const std::string& hostPath) {
    struct stat info {};
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & S_IXUSR) != 0;
}

int MakeHostDirectories(const std::string& hostPath) {
    if (hostPath.empty()) {
        return ENOENT;
    }
    if (HostIsDirectory(hostPath)) {
        return 0;
    }
    std::string parent = ParentOf(hostPath);
    if (parent != hostPath && !HostIsDirectory(parent)) {
        if (int error = MakeHostDirectories(parent); error != 0) {
            return error;
        }
    }
    if (::mkdir(hostPath.c_str(), 0755) != 0) {
        int error = errno;
        return error == EEXIST && HostIsDirectory(hostPath) ? 0 : error;
    }
    return 0;
}

std::vector<std::string> ListHostFiles(const std::string& hostDirectory) {
    std::vector<std::string> names;
    DIR* directory = ::opendir(hostDirectory.c_str());
    if (directory == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        struct stat info {};
        if (::stat((hostDirectory + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            names.push_back(std::move(name));
        }
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

int InstallHostFile(const std::string& source, const std::string& target, unsigned mode) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno;
    }
    std::string temporaryName;
    int out = CreateTemporaryBeside(target, temporaryName);
    if (out < 0) {
        int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        if ((error = detail::WriteAll(out, buffer, static_cast<std::size_t>(got))) != 0) {
            break;
        }
    }
    ::close(in);
    return FinishTemporary(out, temporaryName, target, mode, error);
}

int WriteHostFileAtomically(const std::string& target, std::string_view bytes, unsigned mode) {
    std::string temporaryName;
    int out = CreateTemporaryBeside(target, temporaryName);
    if (out < 0) {
        return errno;
    }
    int error = detail::WriteAll(out, bytes.data(), bytes.size());
    return FinishTemporary(out, temporaryName, target, mode, error);
}

std::optional<std::string> ReadHostFile(const std::string& hostPath) {
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[1 << 14];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

bool DriveEntryExists(const Host& host, char letter) {
    return HostEntryExists(DriveEntryPath(host, letter));
}

std::optional<std::string> DriveLinkTarget(const Host& host, char letter) {
    std::string buffer(4096, '\0');
    ssize_t length = ::readlink(DriveEntryPath(host, letter).c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return std::nullopt;
    }
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

int MakeDriveDirectory(const Host& host, char letter) {
    return MakeHostDirectories(DriveEntryPath(host, letter));
}

int LinkDriveTo(const Host& host, char letter, const std::string& hostTarget) {
    if (int error = MakeHostDirectories(host.DrivesDirectory()); error != 0) {
        return error;
    }
    if (::symlink(hostTarget.c_str(), DriveEntryPath(host, letter).c_str()) != 0) {
        return errno;
    }
    return 0;
}

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argumentCopies;
    argumentCopies.reserve(arguments.size() + 1);
    argumentCopies.push_back(program);
    argumentCopies.insert(argumentCopies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentCopies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t child = 0;
    if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        // posix_spawnp may report a missing program only through the child's
        // exit status 127.
        return WEXITSTATUS(status);
    }
    return -1;
}

} // namespace kelvanor::platform
