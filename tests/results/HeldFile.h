// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file held by another running program: a child process that opens a host
// file, holds it the way asked (a lock, open only, or mapped with its
// descriptor closed), tells through a pipe that it does, and keeps it until
// the child is killed at the end. Like any forked child it also shares every
// descriptor the test had open when it was made: a file the test means as its
// own is opened after. Given a user id (the test running as root), the child
// takes that user's ids first: a program of another user.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvanor::test {

enum class Hold {
    Flock,     // flock(LOCK_EX), as a browser profile's lock file
    PosixLock, // fcntl(F_SETLK) record lock, as a database's LOCK file
    OfdLock,   // fcntl(F_OFD_SETLK), a lock of the open file description
    Open,      // open only, no lock: a file being written or read
    Mapped,    // mapped, then its descriptor closed: a library, a database's pages
};

class HeldFile {
public:
    HeldFile(const std::string& hostPath, Hold how, uid_t user = static_cast<uid_t>(-1)) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        pid_t child = ::fork();
        if (child == 0) {
            // Only system calls from here on: the parent may have threads.
            ::close(ready[0]);
            bool held = user == static_cast<uid_t>(-1) ||
                        (::setresgid(user, user, user) == 0 && ::setresuid(user, user, user) == 0);
            int fd = held ? ::open(hostPath.c_str(), O_RDWR | O_CLOEXEC) : -1;
            if (fd < 0 && held && (how == Hold::Open || how == Hold::Mapped)) {
                fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC); // another's file
            }
            held = fd >= 0;
            struct flock range {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            if (held && how == Hold::Flock) {
                held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            } else if (held && how == Hold::PosixLock) {
                held = ::fcntl(fd, F_SETLK, &range) == 0;
            } else if (held && how == Hold::OfdLock) {
                held = ::fcntl(fd, F_OFD_SETLK, &range) == 0;
            } else if (held && how == Hold::Mapped) {
                held = ::mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED;
                ::close(fd); // only the mapping holds it now
            }
            const char answer = held ? '1' : '0';
            (void)!::write(ready[1], &answer, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        if (child < 0) {
            ::close(ready[0]);
            return;
        }
        pid_ = child;
        char answer = 0;
        ssize_t got = 0;
        do {
            got = ::read(ready[0], &answer, 1);
        } while (got < 0 && errno == EINTR);
        ::close(ready[0]);
        held_ = got == 1 && answer == '1';
    }
    ~HeldFile() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // True once the child holds the file as asked.
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

} // namespace kelvanor::test
