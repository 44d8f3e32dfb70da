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

bool CleanFile(const platform::Host& host, std::string_view path, const CountOut& countOut) {
    CountOutIfAsked(countOut, host, path);
    return ForceDelete(host, path);
}

CleanCounts CleanAll(const platform::Host& host, const std::vector<std::string>& paths,
                     const CountOut& countOut) {
    CleanCounts counts;
    for (const std::string& path : paths) {
        if (CleanFile(host, path, countOut)) {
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
