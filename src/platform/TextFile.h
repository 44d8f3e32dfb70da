// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Host.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Text files are bytes: one item per line, written with CR LF; on reading a
// line ends at CR LF, at a lone CR or at a lone LF. Bytes pass unchanged.
//
// Every file opened here is a regular file: a FIFO, a socket, a device or a
// directory in its place is refused as a file that cannot be opened, at once
// and without waiting on it (a FIFO would hold the open or the reads for ever).

namespace kelvanor::platform {

// Streams the lines of a file without holding it whole.
class LineReader {
public:
    LineReader(const Host& host, std::string_view path);
    // Reads from `offset` bytes into the file on (a line start).
    LineReader(const Host& host, std::string_view path, std::uint64_t offset);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False when the file could not be opened, or is no regular file (it
    // then reads no line).
    bool isOpen() const { return fd_ >= 0; }

    // The next line without its line end; the view is valid until the next
    // call. False at the end of the file, and after a read error.
    bool Next(std::string_view& line);

    // True when a read failed: the lines read so far are not the whole file.
    bool failed() const { return failed_; }

private:
    bool Fill();
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    bool skipLf_ = false;
};

// Writes lines, each followed by CR LF, through a buffer. An entry that is no
// regular file (a FIFO, a device) is not opened: the writer is not open and
// Close returns EPERM (EISDIR for a directory). A file made afresh
// (Truncate) that could not be written whole, on a full disk for instance, is
// removed again when the writer closes: a reader never takes a cut file for
// a whole one.
class LineWriter {
public:
    enum class Mode { Truncate, Append };
    LineWriter(const Host& host, std::string_view path, Mode mode = Mode::Truncate);
    ~LineWriter(); // closes
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void WriteLine(std::string_view line);
    void WriteRaw(std::string_view bytes);
    // Writes out what is buffered, so that a reader of the file sees every
    // line written so far; returns 0 or the first errno met while writing.
    int Flush();
    // Flushes and closes; returns 0 or the first errno met while writing.
    int Close();

private:
    int fd_ = -1;
    int error_ = 0;
    std::string buffer_;
    std::string hostPath_; // of a file made afresh, removed again if it is not whole
};

// The whole file as bytes; nothing when it cannot be read or is no regular file.
std::optional<std::string> ReadFileBytes(const Host& host, std::string_view path);

// Creates the file anew with exactly these bytes.
int WriteFileBytes(const Host& host, std::string_view path, std::string_view bytes);

// Replaces the file by these bytes through a temporary file in the same
// directory, flushed to disk and renamed over the old one: a crash or a full
// disk leaves either the old file or the new one, never a partial one.
int ReplaceFileAtomically(const Host& host, std::string_view path, std::string_view bytes);

// Number of lines of a text file; 0 when it cannot be read or is no regular file.
long long CountLines(const Host& host, std::string_view path);

} // namespace kelvanor::platform
