// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Process.h"
#include "scan/ScanCaller.h"
#include "scan/ScanDriver.h"

#include "services/BackgroundJob.h"

#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvanor {

struct FoundFiles;

// Progress of a scan running on a worker thread, as the windows show it: the
// worker stores values and reports them to `job`, the window thread puts
// them on the bar and the hint line at the job's pace, so the windows keep
// repainting.
class SharedProgress : public scan::ScanProgress {
public:
    explicit SharedProgress(BackgroundJob& job) : job_(job) {}

    void SetRange(long long minimum, long long maximum) override;
    void SetValue(long long value) override;
    long long Value() const override { return value_.load(std::memory_order_relaxed); }
    void SetHint(std::string_view hint) override;

    // Shows the latest range, value and hint in the window that started the
    // scan (window thread); ShowBar the range and value alone.
    void Show(ScanCaller& window);
    void ShowBar(ScanCaller& window) const;

private:
    BackgroundJob& job_;
    std::atomic<long long> value_{0};
    std::atomic<long long> minimum_{0};
    std::atomic<long long> maximum_{100};
    std::mutex hintMutex_;
    std::string hint_;
    bool hintChanged_ = false;
};

// One scan from the Continue button until its found files are handed to the
// window that started it. The drive walk with the matching, the reading of
// the found list and the saving of the drive's tree are the steps of a
// background job, which holds the user's input meanwhile; everything that
// touches a window runs on the window thread, between the steps.
class ScanRun : public QObject {
    Q_OBJECT
public:
    ScanRun(ScanCaller& main, ScanMode mode);
    ~ScanRun() override;

    void Start();

Q_SIGNALS:
    // The scan is over; `closeScanNow` is false where the Scan Now window stays.
    void finished(bool closeScanNow);

private:
    // The scan lock cannot be taken: no scan, and a box says why.
    void LockFailed(int error);
    void Matched(const scan::ScanResult& result);
    void Loaded(FoundFiles& found);
    void SaveTree();
    void Finish(bool closeScanNow);
    void ShowProgress();

    ScanCaller& main_;
    ScanMode mode_;
    // The scan as it was asked for at the start.
    scan::ScanRequest request_;
    // The found files are being read into the results window.
    bool loadingFoundFiles_ = false;
    long long loadingMaximum_ = 0;
    platform::RootLock scanLock_; // from the worker's start to Finish
    SharedProgress mainProgress_{job_};
    SharedProgress resultsProgress_{job_};
    // Last, so that it goes first: its destructor waits for a step that
    // still uses the members above.
    BackgroundJob job_{BackgroundJob::Input::Held};
};

} // namespace kelvanor
