// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/Walk.h"

#include "core/InstallLayout.h"
#include "platform/EntrySpool.h"
#include "platform/FileSystem.h"
#include "platform/FolderBatch.h"
#include "scan/WorkAhead.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::scan {

namespace {

// A batch holds at most this many directories, and the helpers hold at most
// about this many bytes of entries of all the batches ahead: a directory
// past its batch's share is left to the writer, which reads the rest itself
// as it writes, so the memory a walk holds stays bounded whatever the drive
// looks like. Batches keep the hand-offs between threads few: one for many
// directories; they are made as large as the directories seen so far let
// their entries fit in a batch's share.
constexpr std::size_t kBatchDirectories = 64;
constexpr std::size_t kHeldBytes = 16 * 1024 * 1024;
constexpr std::size_t kBatchBytesAtLeast = 64 * 1024;

// Lists the directories pushed to it in push order, in batches, each
// directory with its entries in the order the host returns them, whether a
// helper read it ahead or the writer reads it itself.
class DirectoryLister {
public:
    DirectoryLister(const platform::DriveListing& listing, platform::FolderEntries what,
                    bool readFiles, int threads, const platform::NotedNames* noted)
        : helpers_(HelpersFor(threads)), writer_(listing, what, readFiles, noted) {
        for (int helper = 0; helper < helpers_; ++helper) {
            readers_.push_back(
                std::make_unique<platform::FolderReader>(listing, what, readFiles, noted));
        }
        ahead_ = std::make_unique<WorkAhead<platform::FolderBatch>>(
            helpers_, batchesAhead(), [this](platform::FolderBatch& batch, int helper) {
                readers_[static_cast<std::size_t>(helper)]->Hold(batch, batchBytes_);
            });
    }

    // Batches pushed and not yet listed, at most: two for each helper, so
    // that none waits while the writer takes the one before.
    std::size_t batchesAhead() const { return 2 * static_cast<std::size_t>(helpers_) + 2; }
    std::size_t pending() const { return pending_; }

    // The directories of the next batch, of `waiting` directories known and
    // not yet pushed: few while few are known, so that every helper gets
    // some, then as many as fit, up to kBatchDirectories.
    std::size_t BatchSize(std::size_t waiting = std::numeric_limits<std::size_t>::max()) const {
        const std::size_t share = waiting / (static_cast<std::size_t>(helpers_) + 1);
        const std::size_t fit = batchBytes_ / 2 / std::max<std::size_t>(bytesPerDirectory_, 1);
        return std::clamp<std::size_t>(std::min(share, fit), 1, kBatchDirectories);
    }

    // A batch to fill and push: one listed before, so that the memory of
    // the batches is taken once and used again.
    platform::FolderBatch NewBatch() {
        if (spare_.empty()) {
            return {};
        }
        platform::FolderBatch batch = std::move(spare_.back());
        spare_.pop_back();
        return batch;
    }

    void Push(platform::FolderBatch batch) {
        ++pending_;
        ahead_->Push(std::move(batch));
    }

    // Takes the oldest batch pushed: for each of its directories calls
    // begin(directory), then visit(entry) for each of its entries, until
    // visit returns false, then end(directory, marks, whole) with the noted
    // names it holds (whole: it was visited to its end); false when visit
    // returned false.
    template <typename Begin, typename Visit, typename End>
    bool ListNext(Begin&& begin, Visit&& visit, End&& end) {
        bool prepared = false;
        platform::FolderBatch& batch = ahead_->Next(prepared);
        if (!prepared && helpers_ > 0) {
            // No helper got to it yet: read here the way a helper does. On
            // one thread every directory is read as it is written.
            writer_.Hold(batch, batchBytes_);
            prepared = true;
        }
        if (prepared && batch.heldDirectories() > 0) {
            // What the directories held weigh, on average over the last ones.
            const std::size_t weight = batch.heldBytes() / batch.heldDirectories();
            bytesPerDirectory_ = (3 * bytesPerDirectory_ + weight) / 4;
        }
        const platform::FolderVisitor visitor = [&visit](const platform::FolderEntry& entry) {
            return visit(entry);
        };
        bool going = true;
        for (std::size_t index = 0; going && index < batch.size(); ++index) {
            begin(batch.directory(index));
            // A directory that cannot be opened lists nothing; the walk goes on.
            going = writer_.Visit(batch, index, visitor);
            end(batch.directory(index), batch.marks(index), going);
        }
        batch.Clear();
        spare_.push_back(std::move(batch));
        --pending_;
        ahead_->Pop();
        return going;
    }

private:
    const int helpers_;
    // Each batch's share of the bytes held ahead.
    const std::size_t batchBytes_ = std::max(kHeldBytes / batchesAhead(), kBatchBytesAtLeast);
    std::size_t bytesPerDirectory_ = 0;
    std::size_t pending_ = 0;
    platform::FolderReader writer_;
    std::vector<platform::FolderBatch> spare_;
    std::vector<std::unique_ptr<platform::FolderReader>> readers_; // one a helper
    std::unique_ptr<WorkAhead<platform::FolderBatch>> ahead_; // last: its helpers use the readers
};

// The names that mark a working copy or a repository, noted in every folder
// listed.
const platform::NotedNames& MarkerNames() {
    static const platform::NotedNames names(
        std::vector<std::string>(desktop::kMarkerNames.begin(), desktop::kMarkerNames.end()));
    return names;
}

// Keeps the marks of a folder as the listing gave them.
void RecordMarks(desktop::MarkedFolders* marked, std::string_view directory, std::uint32_t marks,
                 bool whole) {
    if (marked == nullptr) {
        return;
    }
    if (whole) {
        marked->Record(directory, marks);
    } else {
        marked->RecordUnknown(directory);
    }
}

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
constexpr std::size_t kQueueBytes = 4 * 1024 * 1024;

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
            Hold(directory);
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
        if (heldCount_ == 0 && waiting_ > 0 && !failed_) {
            ReadBack();
        }
        if (heldCount_ == 0) {
            return false;
        }
        const std::size_t end = held_.find('\n', heldStart_);
        directory.assign(held_, heldStart_, end - heldStart_);
        heldStart_ = end + 1;
        --heldCount_;
        heldBytes_ -= directory.size();
        // The paths taken are dropped from the front now and then.
        if (heldStart_ > held_.size() / 2) {
            held_.erase(0, heldStart_);
            heldStart_ = 0;
        }
        return true;
    }

    bool failed() const { return failed_; }

    // The directories found and not yet taken.
    std::size_t size() const { return heldCount_ + static_cast<std::size_t>(waiting_); }

private:
    // Paths are held back to back, each ended by a line feed (which no
    // listed name holds).
    void Hold(std::string_view directory) {
        held_.append(directory);
        held_ += '\n';
        heldBytes_ += directory.size();
        ++heldCount_;
    }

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
            Hold(line);
            waitingAt_ += line.size() + 2;
            --waiting_;
        }
    }

    const platform::Host& host_;
    platform::LineWriter& directoryList_;
    const std::size_t budget_;
    std::string held_;
    std::size_t heldStart_ = 0; // the first path held not yet taken
    std::size_t heldCount_ = 0;
    std::size_t heldBytes_ = 0;   // of the paths held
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
    // file, unless the files' entries are kept for the matching. The lister
    // gets the directories in the order found, as far ahead as its helpers
    // read.
    platform::EntrySpool* spool =
        options.entries != nullptr && options.entries->isOn() ? options.entries : nullptr;
    DirectoryLister lister(listing, platform::FolderEntries::Kinds, spool != nullptr,
                           ScanThreads(options.threads),
                           options.markedFolders != nullptr ? &MarkerNames() : nullptr);
    std::string path;
    std::size_t prefixLength = 0;
    long long files = 0;
    std::string next;
    bool root = true;
    while (!full()) {
        while (lister.pending() < lister.batchesAhead()) {
            platform::FolderBatch batch = lister.NewBatch();
            const std::size_t size = lister.BatchSize(queue.size());
            while (batch.size() < size && queue.Next(next)) {
                batch.Add(next, !root);
                root = false;
            }
            if (batch.empty()) {
                break;
            }
            lister.Push(std::move(batch));
        }
        if (lister.pending() == 0) {
            break;
        }
        lister.ListNext(
            [&](std::string_view directory) { prefixLength = SetPrefix(path, directory); },
            [&](const platform::FolderEntry& entry) {
                path.resize(prefixLength);
                path.append(entry.name);
                if (!entry.isDirectory) {
                    fileList.WriteLine(path);
                    if (spool != nullptr) {
                        spool->Add(path, *entry.info);
                    }
                    ++files;
                    return true;
                }
                ++directories;
                queue.Found(path);
                WalkStep(progress);
                // The entry that took the last place ends the enumeration.
                return !full();
            },
            [&](std::string_view directory, std::uint32_t marks, bool whole) {
                RecordMarks(options.markedFolders, directory, marks, whole);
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
    platform::EntrySpool* spool =
        options.entries != nullptr && options.entries->isOn() ? options.entries : nullptr;
    DirectoryLister lister(listing, platform::FolderEntries::PlainFiles, spool != nullptr,
                           ScanThreads(options.threads),
                           options.markedFolders != nullptr ? &MarkerNames() : nullptr);
    std::string path;
    std::size_t prefixLength = 0;
    long long count = 0;
    bool moreLines = true;
    std::string_view line;
    for (;;) {
        // The directory list is read only as far ahead as the helpers read.
        while (moreLines && lister.pending() < lister.batchesAhead()) {
            platform::FolderBatch batch = lister.NewBatch();
            const std::size_t size = lister.BatchSize();
            while (batch.size() < size && (moreLines = directoryList.Next(line))) {
                batch.Add(line, false);
            }
            if (batch.empty()) {
                break;
            }
            lister.Push(std::move(batch));
        }
        if (lister.pending() == 0) {
            return count;
        }
        lister.ListNext(
            [&](std::string_view directory) { prefixLength = SetPrefix(path, directory); },
            [&](const platform::FolderEntry& entry) {
                path.resize(prefixLength);
                path.append(entry.name);
                fileList.WriteLine(path);
                if (spool != nullptr) {
                    spool->Add(path, *entry.info);
                }
                ++count;
                CycleStep(progress, 100);
                return true;
            },
            [&](std::string_view directory, std::uint32_t marks, bool whole) {
                RecordMarks(options.markedFolders, directory, marks, whole);
            });
    }
}

} // namespace kelvanor::scan
