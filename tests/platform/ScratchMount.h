// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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
        bind_ = true;
    }
    ~ScratchMount() {
        if (mounted_) {
            ::umount2(directory_.c_str(), MNT_DETACH);
        }
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    // Mounts it again read-only: every write below it fails with EROFS. A
    // bind mount alone turns read-only, never the file system it shows.
    bool MakeReadOnly() {
        const unsigned long flags = MS_REMOUNT | MS_RDONLY | (bind_ ? MS_BIND : 0);
        return mounted_ && ::mount(nullptr, directory_.c_str(), nullptr, flags, nullptr) == 0;
    }

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string directory_;
    bool mounted_ = false;
    bool bind_ = false;
    std::string why_;
};

// Makes the file `image` anew, `bytes` long (a sparse file): an image for a
// file system. False when it cannot be made.
inline bool MakeImage(const std::string& image, off_t bytes) {
    std::FILE* file = std::fopen(image.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const bool sized = ::ftruncate(::fileno(file), bytes) == 0;
    std::fclose(file);
    return sized;
}

// Runs a program found in PATH, its output thrown away; its exit status.
inline int RunProgram(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A scratch ext4 volume with a label, in an image file loop-mounted on an
// existing directory for the length of a test: a stick with a name, as the
// desktop mounts one. `bytes` sizes the image and `options` go to mkfs.ext4
// (`-m 5`: the share kept back for the system). Needs root's privileges,
// mkfs.ext4 and loop devices; `mounted()` is false with the reason in
// `why()` otherwise. Always unmounted (the loop device goes with the mount).
class LabelledVolume {
public:
    LabelledVolume(const std::string& directory, const std::string& image, const std::string& label,
                   off_t bytes = 8 << 20, const std::vector<std::string>& options = {})
        : directory_(directory) {
        if (::geteuid() != 0) {
            why_ = "a loop mount needs root";
            return;
        }
        if (!MakeImage(image, bytes)) {
            why_ = "cannot make the image";
            return;
        }
        std::vector<std::string> mkfs = {"mkfs.ext4", "-q", "-F", "-L", label};
        mkfs.insert(mkfs.end(), options.begin(), options.end());
        mkfs.push_back(image);
        if (RunProgram(mkfs) != 0) {
            why_ = "mkfs.ext4 could not make the volume (is e2fsprogs installed?)";
            return;
        }
        if (RunProgram({"mount", "-o", "loop", image, directory}) != 0) {
            why_ = "cannot loop-mount the volume here (no loop devices?)";
            return;
        }
        mounted_ = true;
    }
    ~LabelledVolume() {
        if (mounted_) {
            ::umount2(directory_.c_str(), MNT_DETACH);
        }
    }
    LabelledVolume(const LabelledVolume&) = delete;
    LabelledVolume& operator=(const LabelledVolume&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string directory_;
    bool mounted_ = false;
    std::string why_;
};

// An ext4 volume of 64 MiB that keeps 5 % of its blocks back for the system
// (mkfs.ext4 -m 5), loop-mounted at `directory` (made here) from an image
// beside it, as LabelledVolume mounts one.
class ReservingVolume : public LabelledVolume {
public:
    explicit ReservingVolume(const std::string& directory)
        : LabelledVolume(Made(directory), directory + ".img", "KEPT", 64 << 20, {"-m", "5"}) {}

private:
    static const std::string& Made(const std::string& directory) {
        ::mkdir(directory.c_str(), 0755);
        return directory;
    }
};

// A FAT stick in an image file, mounted on an existing directory through
// FUSE by fusefat for the length of a test, as a desktop without the kernel's
// FAT driver would mount it: a file system that hands out a new inode number
// for a file each time the kernel forgets it and asks again. Needs mkfs.vfat
// (dosfstools), fusefat and /dev/fuse; `mounted()` is false with the reason
// in `why()` otherwise. Always unmounted.
class FuseFatVolume {
public:
    FuseFatVolume(const std::string& directory, const std::string& image) : directory_(directory) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "no /dev/fuse to mount a FUSE file system with";
            return;
        }
        if (!MakeImage(image, 16 << 20)) {
            why_ = "cannot make the image";
            return;
        }
        if (RunProgram({"mkfs.vfat", "-n", "STICK", image}) != 0) {
            why_ = "mkfs.vfat could not make the volume (package dosfstools)";
            return;
        }
        if (RunProgram({"fusefat", "-o", "rw+", image, directory}) != 0) {
            why_ = "fusefat could not mount the volume (package fusefat)";
            return;
        }
        mounted_ = true;
    }
    ~FuseFatVolume() {
        if (mounted_ && RunProgram({"fusermount", "-u", "-z", directory_}) != 0) {
            ::umount2(directory_.c_str(), MNT_DETACH);
        }
    }
    FuseFatVolume(const FuseFatVolume&) = delete;
    FuseFatVolume& operator=(const FuseFatVolume&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string directory_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace kelvanor::test
