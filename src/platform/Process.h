// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Host.h"
#include "Outcome.h"

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::platform {

// Starts the program at a drive path with no arguments and no shell, detached:
// the caller never waits for it. Returns 0 or an errno (missing program, not
// executable).
int StartProgram(const Host& host, std::string_view programPath);

// Asks the desktop to open a document with the program associated with its
// type (xdg-open), in the given working directory. No shell, no command line
// built from the name. Done when the opener was started (it fails with
// ENOENT when there is none); `failed`, when given, is called later, on
// another thread, when the opener found no program to start for the document.
// How the program that opened it ends later (an error status, a signal) is
// never taken for a failure to open.
Outcome OpenDocument(const Host& host, std::string_view documentPath,
                     std::string_view workingDirectory, std::function<void()> failed = {});

// Opens one of the program's own documents, whose type the program gives it
// (`mimeType`: "text/html" for the help, "text/plain" for the readme),
// with the desktop's default program for that type, whatever the desktop
// would make of the document's name (KELVANOR.HLP, README.DOC). The program
// runs detached in `workingDirectory` (unless its menu entry names a folder
// of its own), in a session of its own. Where the desktop knows no program
// for the type, or the one it names cannot be started, it is OpenDocument,
// `failed` included: done once a program was started for the document.
Outcome OpenDocumentAs(const Host& host, std::string_view documentPath, std::string_view mimeType,
                       std::string_view workingDirectory, std::function<void()> failed = {});

// Makes a drive path the process's working directory. Returns 0 or an errno.
int SetWorkingDirectory(const Host& host, std::string_view directory);

// While it lives, the process's working directory is the first of the host
// folders `folders` that can be entered (the one it was when none can); the
// one before comes back at its end.
class WorkingDirectoryWhile {
public:
    explicit WorkingDirectoryWhile(const std::vector<std::string>& folders);
    ~WorkingDirectoryWhile();
    WorkingDirectoryWhile(const WorkingDirectoryWhile&) = delete;
    WorkingDirectoryWhile& operator=(const WorkingDirectoryWhile&) = delete;

private:
    std::string before_; // "" when it was not moved
};

// The answer of RootLock::Take for a lock file that is a FIFO, a socket or a
// device: an entry the lock never opens.
inline constexpr int kNotAPlainFile = EINVAL;

// The host path of the lock file `name` of the system root.
std::string RootLockPath(const Host& host, std::string_view name);

// Why a lock file could not be taken, in words, from the answer of
// RootLock::Take ("a symbolic link, which is never followed", "Permission
// denied", ...).
std::string LockErrorText(int error);

// An exclusive lock on a file of the system root (`<root>/<name>`), held as
// long as the object lives and released by the kernel when the process ends,
// however it ends. The holder's process id is kept in the file, so another
// process can tell who holds it.
class RootLock {
public:
    RootLock() = default;
    ~RootLock();
    RootLock(RootLock&& other) noexcept;
    RootLock& operator=(RootLock&& other) noexcept;
    RootLock(const RootLock&) = delete;
    RootLock& operator=(const RootLock&) = delete;

    // Takes the lock, waiting for it when `wait` says so. Returns 0 when it
    // is held, EWOULDBLOCK when another process holds it (its process id in
    // `holder`, 0 where it cannot be read), or the errno that keeps the lock
    // file from being opened or locked: ELOOP for a symbolic link (never
    // followed), EISDIR for a directory, kNotAPlainFile for a FIFO, socket or
    // device (never opened), EACCES or EROFS for a root the user cannot write.
    // Anything but 0 means the lock is not held: a caller never goes on as if
    // it were.
    int Take(const Host& host, std::string_view name, bool wait, long* holder = nullptr);
    bool held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

} // namespace kelvanor::platform
