// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/Cleaning.h"

#include "platform/FileSystem.h"
#include "platform/FilesInUse.h"
#include "results/FileDates.h"
#include "safearea/SafeArea.h"
#include "scan/FoundList.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <unordered_set>

namespace kelvanor {

namespace {

// What one command keeps: the files in use when it started, read once for
// all its files, and the files that are no longer the listed ones. Asked for
// the paths in the order of the list.
class Keeping {
public:
    explicit Keeping(const ListedFiles* listed) : inUse_(platform::FilesInUse::Read()) {
        if (listed != nullptr) {
            listed_.emplace(*listed);
        }
    }

    platform::FileCheck Of(std::string_view path) {
        if (listed_) {
            return listed_->CheckOf(path, &inUse_);
        }
        platform::FileCheck check;
        check.inUse = &inUse_;
        return check;
    }

private:
    const platform::FilesInUse inUse_;
    std::optional<ListedFiles::Reader> listed_;
};

// The length by which a file leaves the counters: what the list counted it
// with when it was listed (0 for a file missing then), so a file kept because
// it grew since takes out no more than it brought in; the length read just
// before otherwise.
long long CountedLength(const platform::FileCheck& check, long long lengthNow) {
    if (!check.againstListing) {
        return lengthNow;
    }
    return check.listed ? static_cast<long long>(check.listed->size) : 0;
}

} // namespace

bool ForceDelete(const platform::Host& host, std::string_view path) {
    (void)platform::SetAttributesNormal(host, path);
    return platform::DeleteFile(host, path) == 0;
}

bool DriveAllowsCleaning(platform::DriveKind driveKind) {
    return driveKind != platform::DriveKind::Unknown && driveKind != platform::DriveKind::CdRom;
}

namespace {

bool CleanFileWith(platform::EntryDeletion& deletion, Keeping& keeping, std::string_view path,
                   const CountOut& countOut) {
    long long length = 0;
    const platform::FileCheck check = keeping.Of(path);
    const bool deleted = deletion.ForceDelete(path, length, nullptr, check) == 0;
    if (countOut) {
        countOut(CountedLength(check, length));
    }
    return deleted;
}

} // namespace

bool CleanFile(const platform::Host& host, std::string_view path, const CountOut& countOut,
               const ListedFiles* listed) {
    Keeping keeping(listed);
    platform::EntryDeletion deletion(host);
    return CleanFileWith(deletion, keeping, path, countOut);
}

CleanCounts CleanAll(const platform::Host& host, const std::vector<std::string>& paths,
                     const CountOut& countOut, const ListedFiles* listed) {
    Keeping keeping(listed);
    // One deletion for the whole list: the drive root stays open between files.
    platform::EntryDeletion deletion(host);
    CleanCounts counts;
    for (const std::string& path : paths) {
        if (CleanFileWith(deletion, keeping, path, countOut)) {
            ++counts.deleted;
        }
    }
    return counts;
}

namespace {

// A batch is made durable at once when it holds this many files or bytes.
// The first batch holds one file and each next one twice as many, up to the
// limit: the first files leave the list at once, and a long list is still
// flushed in full batches.
constexpr std::size_t kBatchFiles = 256;
constexpr std::uint64_t kBatchBytes = 64ULL << 20;

// A path of the batch, with what is checked of its file before the copy and
// again before the delete.
struct PendingFile {
    std::string_view path;
    platform::FileCheck check;
};

// Makes the batch's copies durable, then counts out and deletes its paths in
// order, each only when its saved copy is on disk and the file is still the
// one that was copied, unchanged: a file written to since keeps its newer
// contents in place.
void FinishBatch(const platform::Host& host, SafeAreaBatch& batch,
                 platform::EntryDeletion& deletion, std::vector<PendingFile>& pending,
                 std::unordered_set<std::string>& names, const CountOut& countOut,
                 CleanCounts& counts) {
    const std::vector<SavedCopy> copies = batch.Commit();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const PendingFile& file = pending[i];
        if (copies[i].error == ENOSPC || copies[i].error == EDQUOT) {
            counts.safeAreaFull = true;
        }
        if (!copies[i].saved) {
            if (countOut) {
                countOut(CountedLength(file.check, FileLength(host, file.path)));
            }
            continue;
        }
        ++counts.saved;
        long long length = 0;
        counts.deleted +=
            deletion.ForceDelete(file.path, length, &copies[i].source, file.check) == 0 ? 1 : 0;
        if (countOut) {
            countOut(CountedLength(file.check, length));
        }
    }
    pending.clear();
    names.clear();
}

// Save then clean of the paths in order, in batches, into a Safe Area that
// the caller made sure of.
CleanCounts SaveThenClean(const platform::Host& host, const std::vector<std::string_view>& paths,
                          const CountOut& countOut, const ListedFiles* listed) {
    Keeping keeping(listed);
    CleanCounts counts;
    SafeAreaBatch batch(host);
    platform::EntryDeletion deletion(host);
    std::vector<PendingFile> pending;
    std::unordered_set<std::string> names; // saved names in the batch
    std::size_t batchFiles = 1;
    for (const std::string_view path : paths) {
        // A path saved again (or one sharing its saved name) waits for the
        // batch before it, as it would one file after the other.
        if (!names.insert(EncodeSavedName(path)).second) {
            FinishBatch(host, batch, deletion, pending, names, countOut, counts);
            names.insert(EncodeSavedName(path));
        }
        PendingFile& file = pending.emplace_back(PendingFile{path, keeping.Of(path)});
        // A kept file is not read: no copy of it is made.
        (void)batch.Add(path, file.check);
        if (batch.Pending() >= batchFiles || batch.PendingBytes() >= kBatchBytes) {
            FinishBatch(host, batch, deletion, pending, names, countOut, counts);
            batchFiles = std::min(batchFiles * 2, kBatchFiles);
        }
    }
    FinishBatch(host, batch, deletion, pending, names, countOut, counts);
    return counts;
}

} // namespace

SaveThenCleanResult SaveThenCleanFile(const platform::Host& host, std::string_view path,
                                      const CountOut& countOut, const ListedFiles* listed) {
    // A batch of one, through the same steps and checks as Save then clean all.
    const CleanCounts counts = SaveThenClean(host, {path}, countOut, listed);
    SaveThenCleanResult result;
    result.saved = counts.saved > 0;
    result.deleted = counts.deleted > 0;
    result.safeAreaFull = counts.safeAreaFull;
    return result;
}

CleanCounts SaveThenCleanAll(const platform::Host& host, const std::vector<std::string>& paths,
                             const CountOut& countOut, const ListedFiles* listed) {
    EnsureSafeArea(host);
    const std::vector<std::string_view> views(paths.begin(), paths.end());
    return SaveThenClean(host, views, countOut, listed);
}

} // namespace kelvanor
