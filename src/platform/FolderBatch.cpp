// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FolderBatch.h"

#include "platform/FileSystemDetail.h"
#include "platform/OpenInPlace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kelvanor::platform {

using detail::UniqueFd;

namespace {

// Reads the directories of a drive in batches, either ahead of their visit or during it. Paths are
// added to a batch, Hold then reads as many of them as a byte budget allows, and Visit hands out
// what was held and reads the rest itself, one buffer at a time. Both go through Open, which
// checks a directory and opens it, and ReadOn, which passes each name to Take for selection.
// Entries, names and paths lie in storage shared by the whole batch, and each directory or entry
// keeps offsets into it. A batch must be visited by a reader that selects entries as the holding
// one did, since the held entries are already filtered.
constexpr std::size_t kBufferBytes = 32 * 1024;

// Looks at the entry `name` of an open directory (itself for ""), as
// QueryEntry does: 0, or the errno of the failed query.
int LookAt(int dirFd, const char* name, struct statx& sx) {
    // An empty name needs AT_EMPTY_PATH, which makes statx describe the open descriptor itself. A
    // symbolic link is described as a link, not as its target.
    const int flags = AT_SYMLINK_NOFOLLOW | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    return ::statx(dirFd, name, flags, detail::kEntryQueryMask, &sx) == 0 ? 0 : errno;
}

} // namespace

// ---------------------------------------------------------------------------
// NotedNames

NotedNames::NotedNames(std::vector<std::string> names) : names_(std::move(names)) {
    // Of answers with one bit per name in 32 bits, so names past the 32nd are dropped.
    names_.resize(std::min<std::size_t>(names_.size(), 32));
    for (const std::string& name : names_) {
        // Empty names and names of 64 bytes or more never match, yet they stay in the list so that
        // bit i keeps standing for the name at position i.
        if (!name.empty() && name.size() < 64) {
            lengths_ |= std::uint64_t{1} << name.size();
            firsts_[static_cast<unsigned char>(name.front())] = true;
        }
    }
}

// The length test comes first because a shift by 64 or more is undefined. Length 0 has no bit set,
// so an empty name gives 0.
std::uint32_t NotedNames::Of(const char* name, std::size_t length) const {
    // Most names are passed over by their length or their first byte.
    if (length >= 64 || (lengths_ & (std::uint64_t{1} << length)) == 0 ||
        !firsts_[static_cast<unsigned char>(name[0])]) {
        return 0;
    }
    std::uint32_t bits = 0;
    // The loop doesn't stop at a match: a name noted twice sets both bits. With "a.ini" at
    // positions 0 and 2 the result is binary 101.
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i].size() == length && std::memcmp(names_[i].data(), name, length) == 0) {
            bits |= std::uint32_t{1} << i;
        }
    }
    return bits;
}

// ---------------------------------------------------------------------------
// FolderBatch

FolderBatch::~FolderBatch() {
    for (Directory& directory : directories_) {
        CloseDirectory(directory);
    }
}

FolderBatch::FolderBatch(FolderBatch&& other) noexcept
    : paths_(std::move(other.paths_)), directories_(std::move(other.directories_)),
      names_(std::move(other.names_)), entries_(std::move(other.entries_)), held_(other.held_) {
    // Descriptors are plain numbers in the directories, so the source must forget them or both
    // batches would close the same ones.
    other.directories_.clear();
    other.held_ = 0;
}

FolderBatch& FolderBatch::operator=(FolderBatch&& other) noexcept {
    if (this != &other) {
        // The descriptors this batch still owns are closed before its directories are overwritten,
        // as nothing else would remember them.
        for (Directory& directory : directories_) {
            CloseDirectory(directory);
        }
        paths_ = std::move(other.paths_);
        directories_ = std::move(other.directories_);
        names_ = std::move(other.names_);
        entries_ = std::move(other.entries_);
        held_ = other.held_;
        other.directories_.clear();
        other.held_ = 0;
    }
    return *this;
}

// Paths are run together, and each directory keeps only where its own ends. Adding "C:\A" and then
// "C:\BC" gives the ends 4 and 9, so the second path is the 5 bytes from 4.
void FolderBatch::Add(std::string_view directory, bool found) {
    paths_.append(directory);
    Directory added;
    added.pathEnd = static_cast<std::uint32_t>(paths_.size());
    added.found = found;
    directories_.push_back(added);
}

void FolderBatch::Clear() {
    for (Directory& directory : directories_) {
        CloseDirectory(directory);
    }
    paths_.clear();
    directories_.clear();
    names_.clear();
    entries_.clear();
    held_ = 0;
}

std::string_view FolderBatch::directory(std::size_t index) const {
    const std::size_t start = index == 0 ? 0 : directories_[index - 1].pathEnd;
    return std::string_view(paths_).substr(start, directories_[index].pathEnd - start);
}

// A descriptor lent by the listing is only forgotten here, not closed. Setting -1 makes a second
// call harmless.
void FolderBatch::CloseDirectory(Directory& directory) {
    if (directory.fd >= 0 && directory.ownsFd) {
        ::close(directory.fd);
    }
    directory.fd = -1;
}

// ---------------------------------------------------------------------------
// FolderReader

FolderReader::FolderReader(const DriveListing& listing, FolderEntries what, bool readFiles,
                           const NotedNames* noted)
    : listing_(listing), checks_(listing.Checks()), what_(what), readFiles_(readFiles),
      noted_(noted), buffer_(std::make_unique<char[]>(kBufferBytes)) {}

FolderReader::~FolderReader() = default;

bool FolderReader::Open(FolderBatch& batch, std::size_t index) {
    FolderBatch::Directory& directory = batch.directories_[index];
    // The entry range starts out empty at the current end of the shared entries, so a directory
    // that fails to open hands out nothing.
    directory.firstEntry = directory.endEntry = static_cast<std::uint32_t>(batch.entries_.size());
    directory.marks = 0;
    const std::string_view path = batch.directory(index);
    char letter = 0;
    std::vector<std::string_view> components;
    int error = 0;
    if (!SplitDrivePath(path, letter, components) || letter != listing_.letter_) {
        error = EINVAL;
    } else if (listing_.error_ != 0) {
        error = listing_.error_;
    } else if (components.empty()) {
        // The root's bounds were read when the listing opened it, and the
        // first reading of it goes through that very descriptor.
        if (listing_.mounts_ == Mounts::Refuse && listing_.rootIsSystemRoot_) {
            error = EXDEV;
        } else if (listing_.rootReadable_ && !listing_.rootLent_.exchange(true)) {
            directory.fd = listing_.rootFd_;
            directory.ownsFd = false;
        } else {
            // Later readings open "." anew rather than duplicate the descriptor, because
            // duplicates share one read position.
            directory.fd = ::openat(listing_.rootFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            error = directory.fd >= 0 ? 0 : errno;
        }
    } else {
        // With Mounts::Refuse the open itself refuses a mount on the way, the
        // directory included. A directory that a reading of its parent
        // handed out was told apart then; any other is looked at once now.
        UniqueFd opened;
        error = detail::OpenBelow(listing_.rootFd_, components, O_RDONLY, opened, listing_.mounts_);
        struct statx sx {};
        // Only the directory's own device and inode tell whether it is the system root or on
        // another file system, so one that no parent reading vouched for is queried after it is
        // open.
        if (error == 0 && !directory.found && listing_.mounts_ == Mounts::Refuse) {
            error = LookAt(opened.get(), "", sx);
            if (error == 0 && listing_.Bounds().Outside(sx)) {
                error = EXDEV;
            }
        }
        directory.fd = error == 0 ? opened.Release() : -1;
    }
    if (error != 0) {
        directory.state = FolderBatch::State::Failed;
        return false;
    }
    directory.state = FolderBatch::State::Reading;
    // Kept in the reader for the directory now being read, so that Take builds full child paths
    // only where a mount point lies directly below.
    watched_ = checks_.byName && checks_.Watched(path);
    return true;
}

void FolderReader::Take(FolderBatch& batch, std::size_t index, const char* name, unsigned char type,
                        std::uint64_t inode, const detail::ListingBounds& bounds) {
    const std::size_t length = std::strlen(name);
    if (noted_ != nullptr) {
        // Names are noted before any selection, so a hidden name sets its mark even when only
        // plain files are handed out.
        batch.directories_[index].marks |= noted_->Of(name, length);
    }
    if (!detail::IsListableName(name)) {
        return;
    }
    const detail::FirstSight sight = what_ == FolderEntries::Kinds
                                         ? detail::EntryKindsSight(type)
                                         : detail::PlainFilesSight(name, type);
    if (sight == detail::FirstSight::PassOver) {
        return;
    }
    FolderBatch::Held held;
    bool settled = sight == detail::FirstSight::File;
    if (!settled && type == DT_DIR && checks_.byName) {
        // A directory is told by its name and its inode number: passed over
        // where a mount stands on it; the one with the system root's inode
        // number is looked at.
        if (watched_) {
            child_.assign(batch.directory(index));
            // A drive root's path may already end in a backslash, and a doubled one would not
            // match the sorted mount paths.
            if (child_.back() != '\\') {
                child_ += '\\';
            }
            child_ += name;
            if (checks_.PassedOver(child_)) {
                return;
            }
        }
        // An equal inode number alone doesn't prove it is the system root, so such a directory
        // stays unsettled and the query below compares the device too.
        if (!checks_.systemRootNearby || inode != checks_.systemRootInode) {
            held.kind = FolderBatch::Kind::Directory;
            settled = true;
        }
    }
    const int fd = batch.directories_[index].fd;
    struct statx sx {};
    // Errno values are positive, so -1 stays distinct from both success and failure, and an entry
    // already queried is not queried again for its file information.
    int error = -1; // not looked at
    if (!settled) {
        error = LookAt(fd, name, sx);
        if (what_ == FolderEntries::Kinds) {
            const detail::Seen seen = detail::EntryKindSeen(error == 0, sx, bounds);
            if (seen == detail::Seen::PassOver) {
                return; // vanished, not an entry, or beyond the bounds
            }
            held.kind = seen == detail::Seen::Directory ? FolderBatch::Kind::Directory
                                                        : FolderBatch::Kind::File;
        } else if (!detail::PlainFileSeen(error == 0, sx)) {
            return;
        }
    }
    if (readFiles_ && held.kind == FolderBatch::Kind::File) {
        if (error < 0) {
            error = LookAt(fd, name, sx);
        }
        // A file whose query fails is still held by name, just without information read from it.
        if (error == 0) {
            held.info = detail::EntryOfStatx(sx, detail::IsHiddenName(name));
        }
    }
    held.nameStart = static_cast<std::uint32_t>(batch.names_.size());
    held.nameLength = static_cast<std::uint16_t>(length);
    batch.names_.append(name, length);
    batch.entries_.push_back(std::move(held));
}

// Returns true while the directory may have more. The budget is compared after a whole buffer has
// been taken, so the batch can exceed it; a budget of 0 means exactly one buffer.
bool FolderReader::ReadOn(FolderBatch& batch, std::size_t index, std::size_t budget) {
    FolderBatch::Directory& directory = batch.directories_[index];
    const detail::ListingBounds bounds = listing_.Bounds();
    for (;;) {
        const long got = detail::ReadDirectoryEntries(directory.fd, buffer_.get(), kBufferBytes);
        if (got <= 0) {
            // A read that fails ends the listing, as the end of a directory would.
            directory.state = FolderBatch::State::Read;
            batch.CloseDirectory(directory);
            return false;
        }
        detail::ForEachReadName(buffer_.get(), got,
                                [&](const char* name, unsigned char type, std::uint64_t inode) {
                                    Take(batch, index, name, type, inode, bounds);
                                    return true;
                                });
        directory.endEntry = static_cast<std::uint32_t>(batch.entries_.size());
        if (budget == 0 || batch.heldBytes() >= budget) {
            return true;
        }
    }
}

bool FolderReader::HandOut(const FolderBatch& batch, std::size_t first, std::size_t end,
                           const FolderVisitor& visit) const {
    for (std::size_t i = first; i < end; ++i) {
        const FolderBatch::Held& held = batch.entries_[i];
        FolderEntry entry;
        // The name and the information point into the batch's storage, so they hold only during
        // the visit: later reading may move or overwrite them.
        entry.name = std::string_view(batch.names_).substr(held.nameStart, held.nameLength);
        entry.isDirectory = held.kind == FolderBatch::Kind::Directory;
        entry.info = readFiles_ && !entry.isDirectory ? &held.info : nullptr;
        if (!visit(entry)) {
            return false;
        }
    }
    return true;
}

void FolderReader::Hold(FolderBatch& batch, std::size_t budget) {
    batch.held_ = 0;
    for (std::size_t index = 0; index < batch.size(); ++index) {
        // Counted before the open, so that a directory that failed also counts as held and Visit
        // doesn't try it again.
        batch.held_ = index + 1;
        if (!Open(batch, index)) {
            continue;
        }
        // A directory held in part stays open for the reader that visits it.
        const bool more = ReadOn(batch, index, budget);
        // Stopping at a partly read directory makes it the last one held, so its entries end the
        // shared storage and no other directory's follow them.
        if (more ||
            batch.names_.size() + batch.entries_.size() * sizeof(FolderBatch::Held) >= budget) {
            break;
        }
    }
}

// Returns false only when the visitor stopped. A directory that could not be opened counts as
// visited, so the caller goes on to the next.
bool FolderReader::Visit(FolderBatch& batch, std::size_t index, const FolderVisitor& visit) {
    FolderBatch::Directory& directory = batch.directories_[index];
    bool going = true;
    if (index < batch.held_) {
        if (directory.state == FolderBatch::State::Failed) {
            return true;
        }
        going = HandOut(batch, directory.firstEntry, directory.endEntry, visit);
        // The open descriptor keeps its read position, but the watch flag belongs to the reader
        // and has to be worked out again here.
        if (going && directory.state == FolderBatch::State::Reading) {
            // Read on from where the reader that held it stopped.
            watched_ = checks_.byName && checks_.Watched(batch.directory(index));
        }
    } else if (!Open(batch, index)) {
        return true;
    }
    // The rest is read here a buffer at a time, each handed out and then
    // forgotten.
    const std::size_t entriesMark = batch.entries_.size();
    const std::size_t namesMark = batch.names_.size();
    bool more = directory.state == FolderBatch::State::Reading;
    while (going && more) {
        more = ReadOn(batch, index, 0);
        going = HandOut(batch, entriesMark, batch.entries_.size(), visit);
        // Cutting back to the marks keeps the held entries and drops the buffer just handed out,
        // so a huge directory doesn't grow the batch.
        batch.entries_.resize(entriesMark);
        batch.names_.resize(namesMark);
    }
    // Also reached when the visitor stops early, with the directory not read to its end.
    batch.CloseDirectory(directory);
    return going;
}

} // namespace kelvanor::platform
