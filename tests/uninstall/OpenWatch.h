// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/TempRoot.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kelvanor::test {

// Tells whether a host entry, or an entry of a watched directory, was opened
// while it was watched (inotify's IN_OPEN).
class OpenWatch {
public:
    OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    explicit OpenWatch(const std::string& path) : OpenWatch() { Add(path); }
    ~OpenWatch() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Watches one more entry; false when it cannot be watched.
    bool Add(const std::string& path) {
        const bool added = fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0;
        watching_ = watching_ && added;
        return added;
    }
    bool watching() const { return fd_ >= 0 && watching_; }

    // True when an open was reported since the last call.
    bool Opened() {
        alignas(inotify_event) char buffer[4096];
        bool opened = false;
        ssize_t got = 0;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                opened = opened || (event->mask & IN_OPEN) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opened;
    }

    // Whether looking at an entry without opening it for reading (O_PATH)
    // passes unreported, as it does from Linux 6.5 on; before, such looks
    // were told as opens too and a watch cannot tell the two apart.
    static bool TellsLooksFromOpens(const std::string& path) {
        OpenWatch watch(path);
        ::close(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        return watch.watching() && !watch.Opened();
    }

private:
    int fd_;
    bool watching_ = true;
};

// Makes a FIFO, or a character device node (the device of /dev/null), in
// place of whatever is at `path`. Returns "" when it was made, else why not.
inline std::string MakeNode(const std::string& path, bool device) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (device && !RunningAsRoot()) {
        return "making a device node needs root";
    }
    const int made = device ? ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3))
                            : ::mkfifo(path.c_str(), 0644);
    return made == 0 ? std::string() : std::string("cannot make the node: ") + std::strerror(errno);
}

} // namespace kelvanor::test
