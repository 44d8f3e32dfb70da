#include "scan/ScanDriver.h"

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"
#include "scan/Walk.h"

namespace kelvanor::scan {

namespace {

// Fast drive scan: the saved tree becomes the directory list, and the plain
// files of each of its directories the file list. False when the scan stops.
bool ListSavedTree(const platform::Host& host, char driveLetter, const WalkOptions& options,
                   ScanProgress& progress, ScanResult& result) {
    platform::DeleteFile(host, layout::kDirList);
    result.dirCount = 0;
    platform::CopyFile(host, layout::TreeFileName(driveLetter), layout::kDirList);
    result.dirCount = platform::CountLines(host, layout::kDirList);
    if (result.dirCount == 0) {
        result.outcome = ScanOutcome::EmptySavedTree;
        return false;
    }
    if (ProbeFile(host, layout::kDirList) != 0) {
        result.outcome = ScanOutcome::NoDirectoryList;
        return false;
    }

    platform::DeleteFile(host, layout::kFileList);
    platform::LineReader dirList(host, layout::kDirList);
    platform::LineWriter fileList(host, layout::kFileList);
    progress.SetHint(kFilesHint);
    progress.SetRange(0, 100);
    progress.SetValue(0);
    progress.SetBusy(true);
    result.fileCount = 0;
    progress.Repaint();
    const platform::DriveListing listing(host, driveLetter);
    result.fileCount = ListDirectoryListFiles(listing, dirList, fileList, progress, options);
    progress.Repaint();
    progress.SetBusy(false);
    progress.SetValue(0);
    fileList.Close();
    return true;
}

// Complete drive scan: walk the drive, then count the file list.
void WalkAndCount(const platform::Host& host, char driveLetter, const WalkOptions& options,
                  ScanProgress& progress, ScanResult& result) {
    progress.SetRange(0, 100);
    progress.SetValue(0);
    progress.SetHint(kDirectoriesHint);
    progress.SetBusy(true);
    result.dirCount = WalkDrive(host, driveLetter, progress, options);
    progress.SetBusy(false);
    progress.SetValue(0);
    result.fileCount = 0;

    progress.SetHint(kFilesHint);
    progress.SetRange(0, 100);
    progress.SetValue(0);
    progress.SetBusy(true);
    platform::LineReader fileList(host, layout::kFileList);
    std::string_view line;
    while (fileList.Next(line)) {
        ++result.fileCount;
        CycleStep(progress, 100);
    }
    progress.SetBusy(false);
    progress.SetValue(0);
}

} // namespace

ScanResult RunScan(const platform::Host& host, const ScanRequest& request, ScanProgress& progress,
                   const Clock& clock) {
    ScanResult result;
    const WalkOptions options{request.threads};
    if (request.scanMode == 0) {
        if (!ListSavedTree(host, request.driveLetter, options, progress, result)) {
            return result;
        }
    } else {
        WalkAndCount(host, request.driveLetter, options, progress, result);
    }

    if (ProbeFile(host, layout::kFileList) != 0) {
        result.outcome = ScanOutcome::NoFileList;
        return result;
    }
    platform::DeleteFile(host, layout::kFoundList);
    result.foundCount = 0;
    progress.SetHint(kScanningHint);
    progress.SetRange(0, result.fileCount);
    progress.SetValue(0);
    progress.SetBusy(true);
    MatchSettings settings = request.match;
    settings.fileCount = result.fileCount;
    settings.threads = request.threads;
    result.foundCount = MatchFiles(host, layout::kFileList, settings, progress, clock);
    progress.Repaint();
    progress.SetBusy(false);
    progress.SetValue(0);
    result.foundListExists = ProbeFile(host, layout::kFoundList) == 0;
    result.outcome = ScanOutcome::Matched;
    return result;
}

int SaveTree(const platform::Host& host, char driveLetter) {
    const std::string tree = layout::TreeFileName(driveLetter);
    platform::DeleteFile(host, tree);
    return platform::CopyFile(host, layout::kDirList, tree);
}

} // namespace kelvanor::scan
