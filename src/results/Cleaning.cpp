#include "results/Cleaning.h"

#include "platform/FileSystem.h"
#include "results/FileDates.h"
#include "results/SafeArea.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace kelvanor {

namespace {

constexpr int kUnknownDrive = 0;
constexpr int kCdRomDrive = 4;

void CountOutIfAsked(const CountOut& countOut, const platform::Host& host, std::string_view path) {
    if (countOut) {
        countOut(FileLength(host, path));
    }
}

} // namespace

bool ForceDelete(const platform::Host& host, std::string_view path) {
    (void)platform::SetAttributesNormal(host, path);
    return platform::DeleteFile(host, path) == 0;
}

bool DriveAllowsCleaning(int driveType) {
    return driveType != kUnknownDrive && driveType != kCdRomDrive;
}

namespace {

bool CleanFileWith(platform::EntryDeletion& deletion, std::string_view path,
                   const CountOut& countOut) {
    long long length = 0;
    const bool deleted = deletion.ForceDelete(path, length) == 0;
    if (countOut) {
        countOut(length);
    }
    return deleted;
}

} // namespace

bool CleanFile(const platform::Host& host, std::string_view path, const CountOut& countOut) {
    platform::EntryDeletion deletion(host);
    return CleanFileWith(deletion, path, countOut);
}

CleanCounts CleanAll(const platform::Host& host, const std::vector<std::string>& paths,
                     const CountOut& countOut) {
    // One deletion for the whole list: the drive root stays open between files.
    platform::EntryDeletion deletion(host);
    CleanCounts counts;
    for (const std::string& path : paths) {
        if (CleanFileWith(deletion, path, countOut)) {
            ++counts.deleted;
        }
    }
    return counts;
}

SaveThenCleanResult SaveThenCleanFile(const platform::Host& host, std::string_view path,
                                      const CountOut& countOut) {
    SaveThenCleanResult result;
    result.saved = SaveToSafeArea(host, path);
    CountOutIfAsked(countOut, host, path);
    // Only a file whose complete copy is in the Safe Area is deleted.
    if (result.saved) {
        result.deleted = ForceDelete(host, path);
    }
    return result;
}

namespace {

// A batch is made durable at once when it holds this many files or bytes.
// The first batch holds one file and each next one twice as many, up to the
// limit: the first files leave the list at once, and a long list is still
// flushed in full batches.
constexpr std::size_t kBatchFiles = 256;
constexpr std::uint64_t kBatchBytes = 64ULL << 20;

// Makes the batch's copies durable, then counts out and deletes its paths in
// order, each only when its saved copy is on disk and the file is still the
// one that was copied, unchanged: a file written to since keeps its newer
// contents in place.
void FinishBatch(const platform::Host& host, SafeAreaBatch& batch,
                 platform::EntryDeletion& deletion, std::vector<std::string_view>& paths,
                 std::unordered_set<std::string>& names, const CountOut& countOut,
                 CleanCounts& counts) {
    const std::vector<SavedCopy> copies = batch.Commit();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!copies[i].saved) {
            CountOutIfAsked(countOut, host, paths[i]);
            continue;
        }
        ++counts.saved;
        long long length = 0;
        counts.deleted += deletion.ForceDelete(paths[i], length, &copies[i].source) == 0 ? 1 : 0;
        if (countOut) {
            countOut(length);
        }
    }
    paths.clear();
    names.clear();
}

} // namespace

CleanCounts SaveThenCleanAll(const platform::Host& host, const std::vector<std::string>& paths,
                             const CountOut& countOut) {
    EnsureSafeArea(host);
    CleanCounts counts;
    SafeAreaBatch batch(host);
    platform::EntryDeletion deletion(host);
    std::vector<std::string_view> pending;
    std::unordered_set<std::string> names; // saved names in the batch
    std::size_t batchFiles = 1;
    for (const std::string& path : paths) {
        // A path saved again (or one sharing its saved name) waits for the
        // batch before it, as it would one file after the other.
        if (!names.insert(EncodeSavedName(path)).second) {
            FinishBatch(host, batch, deletion, pending, names, countOut, counts);
            names.insert(EncodeSavedName(path));
        }
        (void)batch.Add(path);
        pending.push_back(path);
        if (batch.Pending() >= batchFiles || batch.PendingBytes() >= kBatchBytes) {
            FinishBatch(host, batch, deletion, pending, names, countOut, counts);
            batchFiles = std::min(batchFiles * 2, kBatchFiles);
        }
    }
    FinishBatch(host, batch, deletion, pending, names, countOut, counts);
    return counts;
}

} // namespace kelvanor
