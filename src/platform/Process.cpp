// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts programs and documents as detached children, changes the working directory, and holds an
// exclusive lock on a file under the system root. StartProgram and OpenDocument turn drive paths
// into host paths and pass an argument vector to SpawnDetached, which spawns the child and leaves
// the waiting to a thread of its own. RootLock keeps a single descriptor, -1 while nothing is
// held; Take stores it only once the file is open, checked and locked, and closing it gives the
// lock up.
extern char** environ;

namespace kelvanor::platform {

namespace {

// xdg-open's status when it finds no program for the document.
constexpr int kNoProgramForDocument = 3;

// Spawns `file` (a path, or a name looked up in PATH when `searchPath`) with
// these arguments in its own session, in `workingDirectory`, with the
// program's environment. The child is reaped by a detached thread, so the
// caller never waits and no zombie stays behind; that thread hands the
// child's wait status to `ended`, when given. Returns 0 or an errno.
int SpawnDetached(const std::string& file, bool searchPath, char* const argv[],
                  const std::string& workingDirectory, std::function<void(int status)> ended = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int error = ::posix_spawn_file_actions_init(&actions)) {
        return error;
    }
    if (int error = ::posix_spawnattr_init(&attributes)) {
        ::posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    // The directory change happens in the child: a chdir here would move every thread of this
    // process.
    int error = ::posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    // A fresh session, and the signal mask and dispositions a program expects.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (error == 0) {
        // The mask and the default set given below take effect only with their flags set here.
        error = ::posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    if (error == 0) {
        error = ::posix_spawnattr_setsigmask(&attributes, &none);
    }
    if (error == 0) {
        // An exec keeps ignored signals ignored, so without this a SIGPIPE ignored here would stay
        // ignored in the child.
        error = ::posix_spawnattr_setsigdefault(&attributes, &all);
    }
    pid_t child = 0;
    if (error == 0) {
        // The spawn calls return the error number itself and do not report it through errno.
        error = searchPath
                    ? ::posix_spawnp(&child, file.c_str(), &actions, &attributes, argv, environ)
                    : ::posix_spawn(&child, file.c_str(), &actions, &attributes, argv, environ);
    }
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return error;
    }
    // The child id and the callback are captured by value, since this function returns while the
    // thread still waits.
    std::thread([child, ended = std::move(ended)] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (ended) {
            ended(status);
        }
    }).detach();
    return 0;
}

// Keeps the trailing slash, so that "/run" gives "/" and not an empty string; "/opt/app/run" gives
// "/opt/app/", and a name without a slash gives ".".
std::string DirectoryOf(const std::string& hostPath) {
    std::size_t slash = hostPath.rfind('/');
    return slash == std::string::npos ? std::string(".") : hostPath.substr(0, slash + 1);
}

} // namespace

int StartProgram(const Host& host, std::string_view programPath) {
    auto program = host.HostPath(programPath);
    if (!program) {
        return EINVAL;
    }
    // argv needs writable characters, hence the copy. It may be a local, as the spawn is over when
    // SpawnDetached returns.
    std::string argument0 = *program;
    char* argv[] = {argument0.data(), nullptr};
    return SpawnDetached(*program, false, argv, DirectoryOf(*program));
}

Outcome OpenDocument(const Host& host, std::string_view documentPath,
                     std::string_view workingDirectory, std::function<void()> failed) {
    auto document = host.HostPath(documentPath);
    auto directory = host.HostPath(workingDirectory);
    if (!document || !directory) {
        return Outcome::Failed(EINVAL, !document ? documentPath : workingDirectory);
    }
    std::string opener = "xdg-open";
    char* argv[] = {opener.data(), document->data(), nullptr};
    std::function<void(int)> ended;
    if (failed) {
        // xdg-open waits for the program it starts and ends as that program
        // ends: a browser closed later, or killed, is no failure to open.
        // Only its own status 3 says that it found no program to start.
        ended = [failed = std::move(failed)](int status) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == kNoProgramForDocument) {
                failed();
            }
        };
    }
    return Outcome::FromErrno(SpawnDetached(opener, true, argv, *directory, std::move(ended)),
                              documentPath);
}

int SetWorkingDirectory(const Host& host, std::string_view directory) {
    const auto hostPath = host.HostPath(directory);
    if (!hostPath) {
        return EINVAL;
    }
    return ::chdir(hostPath->c_str()) == 0 ? 0 : errno;
}

WorkingDirectoryWhile::WorkingDirectoryWhile(const std::vector<std::string>& folders) {
    std::string current(PATH_MAX, '\0');
    if (::getcwd(current.data(), current.size()) == nullptr) {
        return;
    }
    current.resize(std::strlen(current.c_str()));
    for (const std::string& folder : folders) {
        if (!folder.empty() && ::chdir(folder.c_str()) == 0) {
            before_ = std::move(current);
            return;
        }
    }
}

WorkingDirectoryWhile::~WorkingDirectoryWhile() {
    if (!before_.empty()) {
        (void)::chdir(before_.c_str());
    }
}

RootLock::~RootLock() {
    Release();
}

RootLock::RootLock(RootLock&& other) noexcept : fd_(other.fd_) {
    // The source must forget the descriptor, or its destructor would close it and drop the lock
    // now held here.
    other.fd_ = -1;
}

RootLock& RootLock::operator=(RootLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// The lock belongs to the open file, so closing its descriptor frees it. The file itself stays,
// with the old process id in it. A second call does nothing.
void RootLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::string RootLockPath(const Host& host, std::string_view name) {
    return host.root() + "/" + std::string(name);
}

std::string LockErrorText(int error) {
    switch (error) {
    case ELOOP:
        return "it is a symbolic link, which is never followed";
    case EISDIR:
        return "it is a directory, not a plain file";
    case kNotAPlainFile:
        return "it is not a plain file (a FIFO, a socket or a device)";
    default:
        return std::strerror(error);
    }
}

int RootLock::Take(const Host& host, std::string_view name, bool wait, long* holder) {
    Release();
    if (holder != nullptr) {
        *holder = 0;
    }
    const std::string path = RootLockPath(host, name);
    // Only a plain file is opened: a FIFO or a device is never opened at all
    // (an open of a FIFO could wait for a writer), and a link is never
    // followed, so the lock can never write into a file elsewhere.
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
        return S_ISLNK(there.st_mode) ? ELOOP : S_ISDIR(there.st_mode) ? EISDIR : kNotAPlainFile;
    }
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    // What was opened is checked again: the entry may have changed since.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : kNotAPlainFile;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
        if (error == EWOULDBLOCK && holder != nullptr) {
            char text[32] = {};
            const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
            *holder = got > 0 ? std::strtol(text, nullptr, 10) : 0;
        }
        ::close(fd);
        return error;
    }
    const std::string id = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        (void)!::pwrite(fd, id.data(), id.size(), 0);
    }
    fd_ = fd;
    return 0;
}

} // namespace kelvanor::platform
