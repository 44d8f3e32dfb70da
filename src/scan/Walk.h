// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/VersionControl.h"
#include "platform/EntrySpool.h"
#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "platform/Outcome.h"
#include "platform/TextFile.h"
#include "scan/Progress.h"

#include <cstddef>
#include <string_view>

// The drive walk: turns a drive into the directory list C:\KELVANOR\SELDIR.XLT
// and the file list C:\KELVANOR\SELFIL.XLT, one drive-letter path per line.
//
// What the walk sees of a drive (the platform's rules for entries):
//  1. Directories are entered breadth-first, in the order the host returns
//     them; symbolic links are file entries and never followed.
//  2. Sockets, FIFOs, devices and names holding `\`, CR or LF are passed over.
//  3. The system root and directories on another file system are passed over.
//  4. A directory that cannot be opened (no permission, vanished) is passed
//     over and the walk goes on with the next one.

namespace kelvanor::scan {

// The directory table of the original system had 30,000 slots (at most
// 29,999 directories, the root included). The walk keeps that capacity as a
// setting, `WalkOptions::maxDirectories`; by default it has none and visits
// every directory of the drive.
inline constexpr long long kOriginalDirectoryLimit = 29999;

// How a walk or a fast listing runs; its output does not depend on it.
struct WalkOptions {
    // Threads that list directories: 1 lists every directory on the calling
    // thread; 0 takes twice as many as the machine runs at once.
    int threads = 0;
    // The most directories, the root included, that a walk lists: it stops
    // at the entry that takes the last place. 0: no limit.
    long long maxDirectories = 0;
    // Bytes of paths of the directories still to visit that a walk holds in
    // memory; the rest wait in the directory list (0: the default). The
    // work files are the same whatever it is.
    std::size_t queueBytes = 0;
    // Where each file's own entry, read while its directory is open, is kept
    // for the matching of the file list (nothing, or a spool that is off:
    // the files are not read).
    platform::EntrySpool* entries = nullptr;
    // Where the folders that hold a working copy's or a repository's names
    // (desktop/VersionControl.h) are kept as the listing reads each folder,
    // for the matching (nothing: they are not kept).
    desktop::MarkedFolders* markedFolders = nullptr;
};

// Walks the drive breadth-first from its root: writes every file to a fresh
// file list and every directory to a fresh directory list as it finds them.
// Makes one walk step of `progress` per directory found. Returns the number
// of lines of the directory list (the root counts), and sets `fileLines` to
// the number of lines of the file list (0 when it could not be written
// whole: it is then gone, and `fileListFailure` says which work file failed
// and why). Helper threads list the directories ahead of the one being
// written; the work files are byte for byte those of a walk on one thread.
// The memory it holds is bounded whatever the drive holds.
long long WalkDrive(const platform::Host& host, char driveLetter, ScanProgress& progress,
                    const WalkOptions& options = {}, long long* fileLines = nullptr,
                    platform::Outcome* fileListFailure = nullptr);

// Appends the plain files (neither directories nor hidden) of one directory
// of a directory list (`D:\` or `D:\DOCS`) to an open file list, with one step
// of a 0..100 bar per file. Returns the number of lines appended (0 for a
// directory that cannot be listed).
int ListDirectoryFiles(const platform::Host& host, std::string_view directory,
                       platform::LineWriter& fileList, ScanProgress& progress);
// The same through a listing of the drive kept open from one directory to
// the next.
int ListDirectoryFiles(const platform::DriveListing& listing, std::string_view directory,
                       platform::LineWriter& fileList, ScanProgress& progress);

// ListDirectoryFiles for every line of an open directory list, in its order
// (the fast drive scan), with helper threads listing the directories ahead.
// Returns the number of lines appended to the file list.
long long ListDirectoryListFiles(const platform::DriveListing& listing,
                                 platform::LineReader& directoryList,
                                 platform::LineWriter& fileList, ScanProgress& progress,
                                 const WalkOptions& options = {});

} // namespace kelvanor::scan
