// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace kelvanor::test {

// A small tmpfs (a full disk, a second file system) or a bind mount, mounted
// on an existing directory for the length of a test. Mounting needs root's
// privileges; `mounted()` is false with the reason in `why()` otherwise.
// Always unmounted.
class ScratchMount {
public:
    ScratchMount(const std::string& directory, const char* options) : directory_(directory) {
        if (::geteuid() != 0) {
            why_ = "mounting a tmpfs needs root";
            return;
        }
        if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, options) != 0) {
            why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    // A tmpfs mounted from a source of that name (a device the kernel does
    // not check, as /dev/sr0 for a CD drive).
    struct Tmpfs {
        const char* source;
    };
    ScratchMount(const std::string& directory, const Tmpfs& tmpfs) : directory_(directory) {
        if (::geteuid() != 0) {
            why_ = "mounting a tmpfs needs root";
            return;
        }
        if (::mount(tmpfs.source, directory.c_str(), "tmpfs", 0, "size=64k") != 0) {
            why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    // A bind mount of the existing directory `bind.source` on `directory`:
    // the same file system, seen a second time below another folder.
    struct Bind {
        std::string source;
    };
    ScratchMount(const std::string& directory, const Bind& bind) : directory_(directory) {
        if (::geteuid() != 0) {
            why_ = "a bind mount needs root";
            return;
        }
        if (::mount(bind.source.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why_ = std::string("cannot bind-mount here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~ScratchMount() {
        if (mounted_) {
            ::umount2(directory_.c_str(), MNT_DETACH);
        }
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string directory_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace kelvanor::test
