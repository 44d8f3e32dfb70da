// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

// Reading a small file that someone else controls (a setting of the user's
// desktop, a file a version control system keeps, a trash's size cache)
// without being led astray: only a regular file is read, it is never opened
// for reading unless it is one (a FIFO is not waited on, a device is not
// opened), nothing blocks, and no more than a bound is read. Anything else is
// a typed error that the caller takes for "unreadable", on the safe side.

namespace kelvanor::platform {

enum class FileReadError {
    None,
    Missing,    // nothing at the path, or a folder on the way is missing
    NotRegular, // a folder, FIFO, socket or device, or a link where none may be
    TooLarge,   // more bytes than the bound
    Unreadable, // no permission, an input/output error, ...
};

// Whether the last part of the path may be a symbolic link (followed), or
// must not be one (a link there is NotRegular). Folders on the way are
// followed either way.
enum class LastPart { MayBeLink, NoLink };

struct BoundedRead {
    std::string bytes; // the whole file, when error is None
    FileReadError error = FileReadError::None;
    int errnoValue = 0; // the errno behind the error, where there was one
    bool ok() const { return error == FileReadError::None; }
};

// Reads the whole regular file at the host path `path`, at most `bound`
// bytes (a file that holds more is TooLarge, whatever its length says: a
// file of /proc gives its length as 0).
BoundedRead ReadBoundedFile(const std::string& path, std::size_t bound,
                            LastPart last = LastPart::MayBeLink);

// The same for the entry `name` of the folder open at `dirFd`.
BoundedRead ReadBoundedFileAt(int dirFd, const char* name, std::size_t bound,
                              LastPart last = LastPart::MayBeLink);

} // namespace kelvanor::platform
