// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"
#include "platform/Outcome.h"
#include "scan/DateCriterion.h"
#include "scan/Matcher.h"
#include "scan/Progress.h"

#include <string_view>

// The file steps of a scan, from the Continue button of the Scan Now window to
// the found list: build the directory list and the file list, count them, and
// match the file list. The windows (and kelvanor-scan) call it, then load the
// results and keep the directory list as the drive's saved tree (SaveTree).

namespace kelvanor::scan {

// The hint line during each step.
inline constexpr std::string_view kDirectoriesHint = "Building Directories information ...";
inline constexpr std::string_view kFilesHint = "Building Files - List ...";
inline constexpr std::string_view kScanningHint = "Scanning Files ...";

// The lock file in the system root that a scan holds from its start until its
// work files are read: no two scans of one system root (two windows, a window
// and kelvanor-scan) ever write the shared work files at once.
inline constexpr std::string_view kScanLock = "scan.lock";

struct ScanRequest {
    char driveLetter = 'C';
    ScanMode scanMode = ScanMode::Complete;
    // The most directories the walk lists, the root included (0: no limit).
    long long maxDirectories = 0;
    MatchSettings match; // its fileCount and threads are set by the scan
    // Threads for the walk, the fast listing and the matching: 1 does all
    // the work on the calling thread, 0 takes twice as many as the machine
    // runs at once. The work files are the same bytes either way.
    int threads = 0;
};

// How a scan ended; each but Matched says why in `workFileFailure` where a
// work file could not be written or read.
enum class ScanOutcome {
    Matched,         // the found list was built (when the configuration file is there)
    EmptySavedTree,  // fast scan: the saved tree gave no line; stop without a word
    NoDirectoryList, // fast scan: the copied directory list is not there (ERR73.EXE)
    NoFileList,      // the file list is not there after it was built (ERR74.EXE)
    NoFoundList,     // the found list could not be written whole
};

struct ScanResult {
    ScanOutcome outcome = ScanOutcome::Matched;
    long long dirCount = 0;
    long long fileCount = 0;
    int foundCount = 0;
    bool foundListExists = false;
    // Which work file could not be written, read or deleted, and the errno:
    // always set for NoFileList, NoDirectoryList and NoFoundList, and for an
    // EmptySavedTree whose saved tree could not be copied.
    platform::Outcome workFileFailure;
    // The walk stopped at the request's limit and left the rest of the drive.
    bool directoryLimitReached = false;
    // Why each file of the found list was selected.
    FoundReasons reasons;
};

// Runs the scan of one drive: a complete scan walks the drive afresh; a fast
// scan copies the drive's saved tree to the directory list and lists the
// plain files of each of its directories. Then the file list is matched into
// a fresh found list. On NoFileList the found list is left untouched. A work
// file that could not be written whole (a full disk), or one of an earlier
// scan that could not be deleted to make room for this scan's, never passes
// for this scan's: the scan stops with NoFileList or NoFoundList instead.
ScanResult RunScan(const platform::Host& host, const ScanRequest& request, ScanProgress& progress,
                   const Clock& clock);

// Replaces the drive's saved tree (C:\KELVANOR\<letter>Tree) by a copy of the
// directory list of the scan. Returns 0 or the errno of the failed copy.
int SaveTree(const platform::Host& host, char driveLetter);

} // namespace kelvanor::scan
