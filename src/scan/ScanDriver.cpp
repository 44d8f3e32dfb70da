// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/ScanDriver.h"

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "platform/EntrySpool.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"
#include "scan/Walk.h"

#include <cerrno>

namespace kelvanor::scan {

namespace {

// Fast drive scan: the saved tree becomes the directory list, and the plain
// files of each of its directories the file list. False when the scan stops.
bool ListSavedTree(const platform::Host& host, char driveLetter, const WalkOptions& options,
                   ScanProgress& progress, ScanResult& result) {
    platform::DeleteFile(host, layout::kDirList);
    result.dirCount = 0;
    // A tree that cannot be copied stops the scan as an empty one does, also
    // where the directory list of an earlier scan could not be deleted: that
    // list is not this tree.
    if (const int copied =
            platform::CopyFile(host, layout::TreeFileName(driveLetter), layout::kDirList);
        copied != 0) {
        result.outcome = ScanOutcome::EmptySavedTree;
        result.workFileFailure = platform::Outcome::Failed(copied, layout::kDirList);
        return false;
    }
    result.dirCount = platform::CountLines(host, layout::kDirList);
    if (result.dirCount == 0) {
        result.outcome = ScanOutcome::EmptySavedTree;
        return false;
    }
    if (ProbeFile(host, layout::kDirList) != 0) {
        result.outcome = ScanOutcome::NoDirectoryList;
        result.workFileFailure = platform::Outcome::Failed(ENOENT, layout::kDirList);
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
    // A file list that could not be written whole is not left behind; one of
    // an earlier scan that could not be replaced is not this scan's.
    if (const int written = fileList.Close(); written != 0) {
        result.fileCount = 0;
        result.outcome = ScanOutcome::NoFileList;
        result.workFileFailure = platform::Outcome::Failed(written, layout::kFileList);
        return false;
    }
    return true;
}

// Complete drive scan: walk the drive, then count the file list. False when
// the file list or the directory list of an earlier scan cannot be deleted:
// the walk could not write its own over them, and they would pass for this
// scan's.
bool WalkAndCount(const platform::Host& host, char driveLetter, const WalkOptions& options,
                  ScanProgress& progress, ScanResult& result) {
    for (const std::string_view workFile : {layout::kFileList, layout::kDirList}) {
        const int deleted = platform::DeleteFile(host, workFile);
        if (ProbeFile(host, workFile) == 0) {
            result.outcome = ScanOutcome::NoFileList;
            result.workFileFailure =
                platform::Outcome::Failed(deleted != 0 ? deleted : EEXIST, workFile);
            return false;
        }
    }
    progress.SetRange(0, 100);
    progress.SetValue(0);
    progress.SetHint(kDirectoriesHint);
    progress.SetBusy(true);
    long long fileLines = 0;
    platform::Outcome walkFailure;
    result.dirCount = WalkDrive(host, driveLetter, progress, options, &fileLines, &walkFailure);
    result.directoryLimitReached =
        options.maxDirectories > 0 && result.dirCount >= options.maxDirectories;
    progress.SetBusy(false);
    progress.SetValue(0);

    // The walk counted the lines as it wrote them: the count steps through
    // them without reading the file list again.
    progress.SetHint(kFilesHint);
    progress.SetRange(0, 100);
    progress.SetValue(0);
    progress.SetBusy(true);
    for (long long line = 0; line < fileLines; ++line) {
        CycleStep(progress, 100);
    }
    result.fileCount = fileLines;
    progress.SetBusy(false);
    progress.SetValue(0);
    if (!walkFailure.ok()) {
        result.fileCount = 0;
        result.outcome = ScanOutcome::NoFileList;
        result.workFileFailure = walkFailure;
        return false;
    }
    return true;
}

} // namespace

ScanResult RunScan(const platform::Host& host, const ScanRequest& request, ScanProgress& progress,
                   const Clock& clock) {
    ScanResult result;
    // Each file's entry is read while the listing has its directory open,
    // and kept beside the file list for the matching.
    platform::EntrySpool listedEntries(host, layout::kFileList);
    WalkOptions options;
    options.threads = request.threads;
    options.maxDirectories = request.maxDirectories;
    options.entries = &listedEntries;
    // The working copies and repositories, as the listing finds them.
    desktop::MarkedFolders markedFolders;
    options.markedFolders = &markedFolders;
    if (request.scanMode == ScanMode::Fast) {
        if (!ListSavedTree(host, request.driveLetter, options, progress, result)) {
            return result;
        }
    } else if (!WalkAndCount(host, request.driveLetter, options, progress, result)) {
        return result;
    }

    if (ProbeFile(host, layout::kFileList) != 0) {
        result.outcome = ScanOutcome::NoFileList;
        result.workFileFailure = platform::Outcome::Failed(ENOENT, layout::kFileList);
        return result;
    }
    // A found list of an earlier scan that cannot be deleted would pass for
    // this scan's.
    if (const int deleted = platform::DeleteFile(host, layout::kFoundList);
        ProbeFile(host, layout::kFoundList) == 0) {
        result.outcome = ScanOutcome::NoFoundList;
        result.workFileFailure =
            platform::Outcome::Failed(deleted != 0 ? deleted : EEXIST, layout::kFoundList);
        return result;
    }
    result.foundCount = 0;
    progress.SetHint(kScanningHint);
    progress.SetRange(0, result.fileCount);
    progress.SetValue(0);
    progress.SetBusy(true);
    MatchSettings settings = request.match;
    settings.fileCount = result.fileCount;
    settings.threads = request.threads;
    settings.driveLetter = request.driveLetter;
    settings.listedEntries = &listedEntries;
    settings.markedFolders = &markedFolders;
    int writeError = 0;
    result.foundCount = MatchFiles(host, layout::kFileList, settings, progress, clock, &writeError,
                                   &result.reasons);
    progress.Repaint();
    progress.SetBusy(false);
    progress.SetValue(0);
    if (writeError != 0) {
        // The found list could not be written whole and is gone: nothing was
        // found that the results window could show.
        result.foundCount = 0;
        result.outcome = ScanOutcome::NoFoundList;
        result.workFileFailure = platform::Outcome::Failed(writeError, layout::kFoundList);
        return result;
    }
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
