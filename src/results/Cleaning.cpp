#include "results/Cleaning.h"

#include "platform/FileSystem.h"
#include "results/FileDates.h"
#include "results/SafeArea.h"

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

CleanCounts SaveThenCleanAll(const platform::Host& host, const std::vector<std::string>& paths,
                             const CountOut& countOut) {
    EnsureSafeArea(host);
    CleanCounts counts;
    for (const std::string& path : paths) {
        const SaveThenCleanResult result = SaveThenCleanFile(host, path, countOut);
        counts.saved += result.saved ? 1 : 0;
        counts.deleted += result.deleted ? 1 : 0;
    }
    return counts;
}

} // namespace kelvanor
