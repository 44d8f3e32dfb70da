// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/Walk.h"

#include "core/InstallLayout.h"
#include "platform/FileSystem.h"
#include "scan/WorkAhead.h"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::scan {

namespace {

// What a listing hands out: every entry with its kind (the walk), or the
// plain files only (the fast listing).
enum class Listed { EntryKinds, PlainFiles };

// Helpers list at most this many directories ahead of the writer, and hold at
// most this many bytes of names of one directory: a longer directory is left
// to the writer, which lists it itself as it writes, so the memory a walk
// holds stays bounded whatever the drive looks like.
constexpr std::size_t kDirectoriesAhead = 256;
constexpr std::size_t kHeldNameBytes = 64 * 1024;

// Marks a directory among the name ends of a held listing.
constexpr std::uint32_t kDirectoryMark = 0x80000000u;

// One directory to list, with its entries when a helper listed it ahead.
struct DirectoryJob {
    std::string directory;
    std::string names;               // the names back to back
    std::vector<std::uint32_t> ends; // end of each name in `names`, kDirectoryMark for a directory
    bool whole = false;              // `names` holds the whole listing
};

// Lists the directories pushed to it in push order, each with the entries in
// the order the host returns them, whether a helper listed it ahead or the
// writer lists it itself.
class DirectoryLister {
public:
    DirectoryLister(const platform::DriveListing& listing, Listed what, int threads)
        : listing_(listing), what_(what), ahead_(HelpersFor(threads), kDirectoriesAhead,
                                                 [this](DirectoryJob& job, int) { Hold(job); }) {}

    void Push(std::string directory) {
        DirectoryJob job;
        job.directory = std::move(directory);
        ahead_.Push(std::move(job));
    }

    std::size_t pending() const { return ahead_.pending(); }

    // Calls begin(directory) for the oldest directory pushed and not yet
    // listed, then visit(name, isDirectory) for each of its entries until
    // visit returns false.
    template <typename Begin, typename Visit> void ListNext(Begin&& begin, Visit&& visit) {
        bool prepared = false;
        DirectoryJob& job = ahead_.Next(prepared);
        begin(std::string_view(job.directory));
        if (prepared && job.whole) {
            std::size_t start = 0;
            for (const std::uint32_t end : job.ends) {
                const std::size_t stop = end & ~kDirectoryMark;
                if (!visit(std::string_view(job.names).substr(start, stop - start),
                           (end & kDirectoryMark) != 0)) {
                    break;
                }
                start = stop;
            }
        } else {
            List(job.directory, visit);
        }
        ahead_.Pop();
    }

private:
    // A directory that cannot be listed lists nothing.
    template <typename Visit> void List(std::string_view directory, Visit&& visit) const {
        if (what_ == Listed::EntryKinds) {
            listing_.EnumerateEntryKinds(directory, [&](const platform::EntryKind& entry) {
                return visit(entry.name, entry.isDirectory);
            });
        } else {
            listing_.EnumeratePlainFiles(directory,
                                         [&](std::string_view name) { return visit(name, false); });
        }
    }

    // On a helper: the listing of one directory, unless it is too long to hold.
    void Hold(DirectoryJob& job) const {
        job.whole = true;
        List(job.directory, [&](std::string_view name, bool isDirectory) {
            if (job.names.size() + name.size() > kHeldNameBytes) {
                job.whole = false;
                return false;
            }
            job.names.append(name);
            job.ends.push_back(static_cast<std::uint32_t>(job.names.size()) |
                               (isDirectory ? kDirectoryMark : 0));
            return true;
        });
        if (!job.whole) {
            job.names = std::string();
            job.ends = std::vector<std::uint32_t>();
        }
    }

    const platform::DriveListing& listing_;
    const Listed what_;
    WorkAhead<DirectoryJob> ahead_; // last: its helpers use the members above
};

// Sets `path` to the directory with its trailing "\" and returns its length.
std::size_t SetPrefix(std::string& path, std::string_view directory) {
    path.assign(directory);
    if (path.empty() || path.back() != '\\') {
        path += '\\';
    }
    return path.size();
}

} // namespace

namespace {

// The directories a walk holds in memory to visit, in bytes of their paths.
constexpr std::size_t kQueueBytes = 8 * 1024 * 1024;

// The directories found and not yet listed, in the order found. Every one
// found is written to the directory list, which so holds them all in that
// order; they are kept in memory too while they fit in the budget, and past
// it are read back from the list when those in memory are used up. A walk
// thus holds a bounded number of paths however many directories it finds.
class DirectoryQueue {
public:
    DirectoryQueue(const platform::Host& host, platform::LineWriter& directoryList,
                   std::size_t budget)
        : host_(host), directoryList_(directoryList), budget_(budget) {}

    void Found(std::string_view directory) {
        directoryList_.WriteLine(directory);
        const std::uint64_t at = written_;
        written_ += directory.size() + 2;
        if (waiting_ == 0 && heldBytes_ + directory.size() <= budget_) {
            held_.emplace_back(directory);
            heldBytes_ += directory.size();
        } else {
            if (waiting_ == 0) {
                waitingAt_ = at;
            }
            ++waiting_;
        }
    }

    // The next directory to visit; false when there is none, or when those
    // waiting in the directory list could not be read back (failed()).
    bool Next(std::string& directory) {
        if (held_.empty() && waiting_ > 0 && !failed_) {
            ReadBack();
        }
        if (held_.empty()) {
            return false;
        }
        directory = std::move(held_.front());
        held_.pop_front();
        heldBytes_ -= directory.size();
        return true;
    }

    bool failed() const { return failed_; }

private:
    // The directories waiting are the last lines of the directory list.
    void ReadBack() {
        if (directoryList_.Flush() != 0) {
            failed_ = true;
            return;
        }
        platform::LineReader reader(host_, layout::kDirList, waitingAt_);
        std::string_view line;
        while (waiting_ > 0 && heldBytes_ < budget_) {
            if (!reader.Next(line)) {
                failed_ = true;
                return;
            }
            held_.emplace_back(line);
            heldBytes_ += line.size();
            waitingAt_ += line.size() + 2;
            --waiting_;
        }
    }

    const platform::Host& host_;
    platform::LineWriter& directoryList_;
    const std::size_t budget_;
    std::deque<std::string> held_;
    std::size_t heldBytes_ = 0;
    std::uint64_t written_ = 0;   // bytes of the directory list so far
    long long waiting_ = 0;       // found, and only in the directory list
    std::uint64_t waitingAt_ = 0; // where the first of those begins in it
    bool failed_ = false;
};

} // namespace

long long WalkDrive(const platform::Host& host, char driveLetter, ScanProgress& progress,
                    const WalkOptions& options, long long* fileLines,
                    platform::Outcome* fileListFailure) {
    platform::DeleteFile(host, layout::kFileList);
    platform::DeleteFile(host, layout::kDirList);
    platform::LineWriter fileList(host, layout::kFileList);
    platform::LineWriter directoryList(host, layout::kDirList);
    DirectoryQueue queue(host, directoryList,
                         options.queueBytes > 0 ? options.queueBytes : kQueueBytes);
    long long directories = 1;
    const auto full = [&] {
        return options.maxDirectories > 0 && directories >= options.maxDirectories;
    };
    queue.Found(std::string(1, driveLetter) + ":\\");

    const platform::DriveListing listing(host, driveLetter);
    // Only the directory bit of an entry's attribute value decides here, so
    // the walk asks for the kind of each entry: that spares a query of every
    // file. The lister gets the directories in the order found, as far ahead
    // as its helpers list.
    DirectoryLister lister(listing, Listed::EntryKinds, ScanThreads(options.threads));
    std::string path;
    std::size_t prefixLength = 0;
    long long files = 0;
    std::string next;
    while (!full()) {
        while (lister.pending() < kDirectoriesAhead && queue.Next(next)) {
            lister.Push(std::move(next));
        }
        if (lister.pending() == 0) {
            break;
        }
        // A directory that cannot be opened lists nothing; the walk goes on.
        lister.ListNext(
            [&](std::string_view directory) { prefixLength = SetPrefix(path, directory); },
            [&](std::string_view name, bool isDirectory) {
                path.resize(prefixLength);
                path.append(name);
                if (!isDirectory) {
                    fileList.WriteLine(path);
                    ++files;
                    return true;
                }
                ++directories;
                queue.Found(path);
                WalkStep(progress);
                // The entry that took the last place ends the enumeration.
                return !full();
            });
    }
    // A file list that could not be written whole is gone, and so is one
    // that misses the files of directories the walk could not read back.
    const int fileListError = fileList.Close();
    bool whole = fileListError == 0;
    if (queue.failed()) {
        platform::DeleteFile(host, layout::kFileList);
        whole = false;
    }
    if (fileLines != nullptr) {
        *fileLines = whole ? files : 0;
    }
    const int directoryListError = directoryList.Close();
    if (fileListFailure != nullptr) {
        // The directory list fails the walk when what it held could not be
        // read back.
        *fileListFailure =
            fileListError != 0 ? platform::Outcome::Failed(fileListError, layout::kFileList)
            : queue.failed()
                ? platform::Outcome::Failed(directoryListError != 0 ? directoryListError : EIO,
                                            layout::kDirList)
                : platform::Outcome();
    }
    return directories;
}

int ListDirectoryFiles(const platform::Host& host, std::string_view directory,
                       platform::LineWriter& fileList, ScanProgress& progress) {
    if (directory.empty()) {
        return 0;
    }
    const platform::DriveListing listing(host, directory.front());
    return ListDirectoryFiles(listing, directory, fileList, progress);
}

int ListDirectoryFiles(const platform::DriveListing& listing, std::string_view directory,
                       platform::LineWriter& fileList, ScanProgress& progress) {
    std::string path;
    const std::size_t prefixLength = SetPrefix(path, directory);
    int count = 0;
    listing.EnumeratePlainFiles(directory, [&](std::string_view name) {
        path.resize(prefixLength);
        path.append(name);
        fileList.WriteLine(path);
        ++count;
        CycleStep(progress, 100);
        return true;
    });
    return count;
}

long long ListDirectoryListFiles(const platform::DriveListing& listing,
                                 platform::LineReader& directoryList,
                                 platform::LineWriter& fileList, ScanProgress& progress,
                                 const WalkOptions& options) {
    DirectoryLister lister(listing, Listed::PlainFiles, ScanThreads(options.threads));
    std::string path;
    std::size_t prefixLength = 0;
    long long count = 0;
    bool moreLines = true;
    std::string_view line;
    for (;;) {
        // The directory list is read only as far ahead as the helpers list.
        while (moreLines && lister.pending() < kDirectoriesAhead) {
            moreLines = directoryList.Next(line);
            if (moreLines) {
                lister.Push(std::string(line));
            }
        }
        if (lister.pending() == 0) {
            return count;
        }
        lister.ListNext(
            [&](std::string_view directory) { prefixLength = SetPrefix(path, directory); },
            [&](std::string_view name, bool) {
                path.resize(prefixLength);
                path.append(name);
                fileList.WriteLine(path);
                ++count;
                CycleStep(progress, 100);
                return true;
            });
    }
}

} // namespace kelvanor::scan
