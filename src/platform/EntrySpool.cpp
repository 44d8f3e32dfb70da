// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/EntrySpool.h"

#include "platform/Posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kelvanor::platform {

namespace {

// Written out, and read back, this many bytes at a time.
constexpr std::size_t kBufferBytes = 1024 * 1024;

// Room on the disk that the spool leaves to others, besides as much as it took.
constexpr std::uint64_t kRoomLeft = 16 * 1024 * 1024;

// One record: the line it belongs to (the length and a hash of its path),
// whether an entry was read, and the entry.
struct Record {
    std::uint32_t pathHash;
    std::uint32_t pathLength;
    std::uint8_t hasEntry;
    std::uint8_t hasCreated;
    std::uint16_t unused;
    std::int32_t attributes;
    std::uint64_t length;
    std::int64_t created;
    std::int64_t accessed;
    std::int64_t modified;
    std::uint64_t device;
    std::uint64_t inode;
    std::int64_t size;
    std::int64_t modifiedNs;
    std::int64_t changedNs;
};

std::uint32_t HashOf(std::string_view path) {
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : path) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

} // namespace

EntrySpool::EntrySpool(const Host& host, std::string_view beside) {
    const std::optional<std::string> hostPath = host.HostPath(beside);
    if (!hostPath) {
        return;
    }
    std::string directory;
    std::string leaf;
    detail::SplitHostPath(*hostPath, directory, leaf);
    fd_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without unnamed files: a hidden temporary name,
        // removed at once.
        detail::UniqueFd where(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        std::string name;
        const int made =
            where.valid() ? detail::CreateTemporaryAt(where.get(), leaf, 0600, name) : -1;
        if (made >= 0) {
            ::unlinkat(where.get(), name.c_str(), 0);
            fd_ = made;
        }
    }
    if (fd_ >= 0) {
        buffer_.reserve(kBufferBytes + sizeof(Record));
    }
}

EntrySpool::~EntrySpool() {
    TurnOff();
}

void EntrySpool::TurnOff() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    buffer_ = std::string();
}

void EntrySpool::Add(std::string_view path, const std::optional<EntryInfo>& entry) {
    if (fd_ < 0 || reading_) {
        return;
    }
    Record record;
    std::memset(&record, 0, sizeof record);
    record.pathHash = HashOf(path);
    record.pathLength = static_cast<std::uint32_t>(path.size());
    if (entry) {
        record.hasEntry = 1;
        record.hasCreated = entry->hasCreated ? 1 : 0;
        record.attributes = entry->attributes;
        record.length = entry->length;
        record.created = entry->created;
        record.accessed = entry->accessed;
        record.modified = entry->modified;
        record.device = entry->identity.device;
        record.inode = entry->identity.inode;
        record.size = entry->identity.size;
        record.modifiedNs = entry->identity.modifiedNs;
        record.changedNs = entry->identity.changedNs;
    }
    buffer_.append(reinterpret_cast<const char*>(&record), sizeof record);
    if (buffer_.size() >= kBufferBytes && !WriteOut()) {
        TurnOff();
    }
}

bool EntrySpool::WriteOut() {
    // The work files come first: the spool never takes more than half the
    // room the disk has left (and leaves some besides), and gives back what
    // it took when it is turned off.
    struct statvfs disk {};
    if (::fstatvfs(fd_, &disk) != 0) {
        return false;
    }
    const std::uint64_t room = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    if (room < 2 * (written_ + buffer_.size()) + kRoomLeft) {
        return false;
    }
    if (detail::WriteAll(fd_, buffer_.data(), buffer_.size()) != 0) {
        return false;
    }
    written_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool EntrySpool::Fill() {
    // What is left of the buffer goes to its front, the rest is read after it.
    const std::size_t left = buffer_.size() - at_;
    std::memmove(buffer_.data(), buffer_.data() + at_, left);
    buffer_.resize(kBufferBytes);
    std::size_t have = left;
    at_ = 0;
    while (have < sizeof(Record)) {
        const ssize_t got = ::read(fd_, buffer_.data() + have, buffer_.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    buffer_.resize(have);
    return have >= sizeof(Record);
}

bool EntrySpool::Next(std::string_view path, std::optional<EntryInfo>& entry) {
    if (fd_ < 0) {
        return false;
    }
    if (!reading_) {
        reading_ = true;
        if ((!buffer_.empty() && !WriteOut()) || ::lseek(fd_, 0, SEEK_SET) != 0) {
            TurnOff();
            return false;
        }
        buffer_.clear();
        at_ = 0;
    }
    if (buffer_.size() - at_ < sizeof(Record) && !Fill()) {
        TurnOff();
        return false;
    }
    Record record;
    std::memcpy(&record, buffer_.data() + at_, sizeof record);
    at_ += sizeof record;
    if (record.pathLength != path.size() || record.pathHash != HashOf(path)) {
        TurnOff();
        return false;
    }
    if (record.hasEntry == 0) {
        entry.reset();
        return true;
    }
    EntryInfo info;
    info.attributes = record.attributes;
    info.length = record.length;
    info.hasCreated = record.hasCreated != 0;
    info.created = record.created;
    info.accessed = record.accessed;
    info.modified = record.modified;
    info.identity.device = record.device;
    info.identity.inode = record.inode;
    info.identity.size = record.size;
    info.identity.modifiedNs = record.modifiedNs;
    info.identity.changedNs = record.changedNs;
    entry = info;
    return true;
}

} // namespace kelvanor::platform
