// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TextFile.h"

#include "platform/Posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor::platform {

namespace {

constexpr std::size_t kReadBufferSize = 512 * 1024;
constexpr std::size_t kWriteFlushSize = 256 * 1024;

// Opens a host path as a regular file, or refuses it (-1 and errno) without
// ever waiting: a FIFO put in the place of a work file would hold an open for
// writing until some reader comes, and every read until some writer comes; a
// device or a directory is no file of the program's either. The open does not
// wait (O_NONBLOCK), what it opened is looked at, and only a regular file is
// kept, read and written as usual from then on. A directory is refused with
// EISDIR, any other entry that is not a regular file with EPERM.
int OpenRegularFile(const std::string& hostPath, int flags, mode_t mode = 0) {
    // An entry known not to be a regular file is not even opened: opening a
    // device alone can set it to work.
    if (struct stat there{}; ::stat(hostPath.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
        errno = S_ISDIR(there.st_mode) ? EISDIR : EPERM;
        return -1;
    }
    int fd;
    do {
        fd = ::open(hostPath.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A FIFO without a reader, or a socket, refuses a writer with ENXIO:
        // told as the kind of entry it is, not as a device that is missing.
        const int error = errno;
        struct stat there {};
        errno = error == ENXIO && ::stat(hostPath.c_str(), &there) == 0 && !S_ISREG(there.st_mode)
                    ? EPERM
                    : error;
        return -1;
    }
    struct stat opened {};
    int error = 0;
    int status = 0;
    if (::fstat(fd, &opened) != 0) {
        error = errno;
    } else if (S_ISDIR(opened.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(opened.st_mode)) {
        error = EPERM;
    } else if ((status = ::fcntl(fd, F_GETFL)) < 0 ||
               ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int OpenForReading(const Host& host, std::string_view path) {
    auto hostPath = host.HostPath(path);
    if (!hostPath) {
        errno = EINVAL;
        return -1;
    }
    return OpenRegularFile(*hostPath, O_RDONLY);
}

ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

} // namespace

LineReader::LineReader(const Host& host, std::string_view path) : fd_(OpenForReading(host, path)) {
    if (fd_ >= 0) {
        capacity_ = kReadBufferSize;
        buffer_ = std::make_unique<char[]>(capacity_);
    }
}

LineReader::LineReader(const Host& host, std::string_view path, std::uint64_t offset)
    : LineReader(host, path) {
    if (fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        failed_ = true;
        eof_ = true;
    }
}

LineReader::~LineReader() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool LineReader::Fill() {
    if (eof_) {
        return false;
    }
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == capacity_) {
        // One line longer than the whole buffer: make room for it.
        std::size_t grown = capacity_ * 2;
        auto bigger = std::make_unique<char[]>(grown);
        std::memcpy(bigger.get(), buffer_.get(), end_);
        buffer_ = std::move(bigger);
        capacity_ = grown;
    }
    ssize_t got = ReadSome(fd_, buffer_.get() + end_, capacity_ - end_);
    if (got <= 0) {
        eof_ = true;
        failed_ = got < 0;
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

bool LineReader::Next(std::string_view& line) {
    if (fd_ < 0) {
        return false;
    }
    if (skipLf_) {
        // The last line ended at a CR that was the last byte read: an LF
        // starting the next fill belongs to the same line end.
        if (begin_ == end_) {
            Fill();
        }
        if (begin_ < end_ && buffer_[begin_] == '\n') {
            ++begin_;
        }
        skipLf_ = false;
    }
    std::size_t scanned = begin_;
    for (;;) {
        const char* data = buffer_.get();
        for (std::size_t i = scanned; i < end_; ++i) {
            char c = data[i];
            if (c != '\r' && c != '\n') {
                continue;
            }
            line = std::string_view(data + begin_, i - begin_);
            begin_ = i + 1;
            if (c == '\r') {
                if (begin_ < end_) {
                    if (data[begin_] == '\n') {
                        ++begin_;
                    }
                } else {
                    skipLf_ = true;
                }
            }
            return true;
        }
        scanned = end_ - begin_; // offset of the unscanned bytes once Fill moves them
        if (!Fill()) {
            if (begin_ < end_) {
                line = std::string_view(buffer_.get() + begin_, end_ - begin_);
                begin_ = end_;
                return true; // a last line without a line end
            }
            return false;
        }
    }
}

LineWriter::LineWriter(const Host& host, std::string_view path, Mode mode) {
    auto hostPath = host.HostPath(path);
    if (!hostPath) {
        error_ = EINVAL;
        return;
    }
    // A regular file only: an open for writing of a FIFO would wait for a
    // reader for ever. O_TRUNC leaves any other kind of entry as it is.
    fd_ = OpenRegularFile(*hostPath,
                          O_WRONLY | O_CREAT | (mode == Mode::Append ? O_APPEND : O_TRUNC), 0666);
    if (fd_ < 0) {
        error_ = errno;
    } else {
        buffer_.reserve(kWriteFlushSize + 4096);
        if (mode == Mode::Truncate) {
            hostPath_ = std::move(*hostPath);
        }
    }
}

LineWriter::~LineWriter() {
    Close();
}

void LineWriter::WriteLine(std::string_view line) {
    if (fd_ < 0) {
        return;
    }
    buffer_.append(line);
    buffer_.append("\r\n", 2);
    if (buffer_.size() >= kWriteFlushSize) {
        Flush();
    }
}

void LineWriter::WriteRaw(std::string_view bytes) {
    if (fd_ < 0) {
        return;
    }
    buffer_.append(bytes);
    if (buffer_.size() >= kWriteFlushSize) {
        Flush();
    }
}

int LineWriter::Flush() {
    if (fd_ < 0 || buffer_.empty()) {
        return error_;
    }
    int error = detail::WriteAll(fd_, buffer_.data(), buffer_.size());
    if (error != 0 && error_ == 0) {
        error_ = error;
    }
    buffer_.clear();
    return error_;
}

int LineWriter::Close() {
    if (fd_ >= 0) {
        Flush();
        // What was written is known to be a regular file at the path: only
        // that file is removed, never a device or a file put there since.
        struct stat written {};
        const bool regular = ::fstat(fd_, &written) == 0 && S_ISREG(written.st_mode);
        if (::close(fd_) != 0 && error_ == 0) {
            error_ = errno;
        }
        fd_ = -1;
        struct stat there {};
        if (error_ != 0 && regular && !hostPath_.empty() &&
            ::lstat(hostPath_.c_str(), &there) == 0 && there.st_dev == written.st_dev &&
            there.st_ino == written.st_ino) {
            ::unlink(hostPath_.c_str());
        }
    }
    return error_;
}

std::optional<std::string> ReadFileBytes(const Host& host, std::string_view path) {
    detail::UniqueFd fd(OpenForReading(host, path));
    if (!fd.valid()) {
        return std::nullopt;
    }
    std::string bytes;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char chunk[64 * 1024];
    for (;;) {
        ssize_t got = ReadSome(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

int WriteFileBytes(const Host& host, std::string_view path, std::string_view bytes) {
    auto hostPath = host.HostPath(path);
    if (!hostPath) {
        return EINVAL;
    }
    // Anew: the old entry goes first, so a link in its place is replaced, not written through.
    ::unlink(hostPath->c_str());
    // Something put in its place since is refused, never waited on.
    detail::UniqueFd fd(
        OpenRegularFile(*hostPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666));
    if (!fd.valid()) {
        return errno;
    }
    int error = detail::WriteAll(fd.get(), bytes.data(), bytes.size());
    if (::close(fd.Release()) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

int ReplaceFileAtomically(const Host& host, std::string_view path, std::string_view bytes) {
    auto hostPath = host.HostPath(path);
    if (!hostPath) {
        return EINVAL;
    }
    std::string directory;
    std::string leaf;
    detail::SplitHostPath(*hostPath, directory, leaf);
    if (leaf.empty()) {
        return EISDIR; // a drive root
    }
    detail::UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        return errno;
    }
    return detail::ReplaceAtomicallyAt(dir.get(), leaf, bytes, 0666);
}

long long CountLines(const Host& host, std::string_view path) {
    detail::UniqueFd fd(OpenForReading(host, path));
    if (!fd.valid()) {
        return 0;
    }
    // Counts line ends the way LineReader finds them: CR LF, lone CR or lone
    // LF each end one line, and bytes after the last line end are one more.
    auto buffer = std::make_unique<char[]>(kReadBufferSize);
    long long lines = 0;
    bool afterCr = false;
    bool partial = false;
    for (;;) {
        ssize_t got = ReadSome(fd.get(), buffer.get(), kReadBufferSize);
        if (got <= 0) {
            break;
        }
        const char* data = buffer.get();
        for (ssize_t i = 0; i < got; ++i) {
            char c = data[i];
            if (c == '\r') {
                ++lines;
                afterCr = true;
                partial = false;
            } else if (c == '\n') {
                if (!afterCr) {
                    ++lines;
                }
                afterCr = false;
                partial = false;
            } else {
                afterCr = false;
                partial = true;
            }
        }
    }
    return lines + (partial ? 1 : 0);
}

} // namespace kelvanor::platform
