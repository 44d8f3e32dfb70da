// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"
#include "scan/ScanDriver.h"

class QString;
class QWidget;

namespace kelvanor {

struct FoundFiles;

// What the results window shows of a scan before its found files.
struct ScanCounts {
    char driveLetter = 'C';
    long long dirCount = 0;
    long long fileCount = 0;
    long long foundCount = 0;
    // The walk stopped at `directoryLimit` folders and left the rest.
    bool directoryLimitReached = false;
    long long directoryLimit = 0;
};

// What a scan asks of the window it was started from: the host, the drive
// and settings of the scan, to show its progress and hints, and what to show
// in the results window.
class ScanCaller {
public:
    virtual ~ScanCaller() = default;

    virtual const platform::Host& host() const = 0;
    // The window that owns the Scan Now window.
    virtual QWidget* callerWindow() = 0;
    // The drive chosen for the scan.
    virtual char scanDrive() const = 0;
    // A scan of the chosen drive as it starts now, in `mode`: the filters,
    // the age criterion with the days as they stand, the folder limit.
    virtual scan::ScanRequest ScanRequestFor(ScanMode mode) const = 0;
    // Shows how far the scan is on the window's progress bar.
    virtual void ShowScanProgress(long long minimum, long long maximum, long long value) = 0;
    // Shows a hint of the scan on the window's hint line.
    virtual void ShowScanHint(const QString& hint) = 0;
    // Shows the results window (loading it when it is not loaded) with the
    // counts of a scan; with `foundFilesFollow` its list is emptied and its
    // bar shows the loading of the found files until ShowFoundFiles.
    virtual void ShowScanResults(const ScanCounts& counts, bool foundFilesFollow) = 0;
    // How far the loading of the found files has come.
    virtual void ShowFoundFilesLoading(long long value, long long maximum) = 0;
    // The found files, what each named when it was read, and their bytes.
    // Nothing happens when the results window was closed meanwhile.
    virtual void ShowFoundFiles(FoundFiles found) = 0;
};

} // namespace kelvanor
