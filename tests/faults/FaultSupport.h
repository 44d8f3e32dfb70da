// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fixtures of the window tests of faults: a directory made read-only for the
// length of a test, and a desktop without the document opener.
#include "support/StartedProgram.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace kelvanor::test {

// Bind-mounts a directory read-only onto itself: every write below it fails
// with EROFS, for root too. Needs root's privileges; `mounted()` is false with
// the reason in `why()` otherwise. Unmounted by Release() or at the end.
class ReadOnlyBind {
public:
    explicit ReadOnlyBind(const std::string& directory) : directory_(directory) {
        if (::geteuid() != 0) {
            why_ = "a read-only bind mount needs root";
            return;
        }
        if (::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why_ = std::string("cannot bind-mount here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (::mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0) {
            why_ = std::string("cannot make the bind mount read-only: ") + std::strerror(errno);
            Release();
        }
    }
    ~ReadOnlyBind() { Release(); }
    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;

    void Release() {
        if (mounted_) {
            ::umount2(directory_.c_str(), MNT_DETACH);
            mounted_ = false;
        }
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string directory_;
    bool mounted_ = false;
    std::string why_;
};

// A desktop without a document opener: PATH names an empty directory until
// the end of the test.
class NoDocumentOpener {
public:
    NoDocumentOpener() : path_(qgetenv("PATH")) { qputenv("PATH", empty_.path().toUtf8()); }
    ~NoDocumentOpener() { qputenv("PATH", path_); }
    NoDocumentOpener(const NoDocumentOpener&) = delete;
    NoDocumentOpener& operator=(const NoDocumentOpener&) = delete;

private:
    QByteArray path_;
    QTemporaryDir empty_;
};

} // namespace kelvanor::test
