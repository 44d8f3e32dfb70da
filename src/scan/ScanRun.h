// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Process.h"
#include "scan/ScanCaller.h"
#include "scan/ScanDriver.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>

class QThread;

namespace kelvanor {

class BusyHold;
struct FoundFiles;

// Progress of a scan running on a worker thread, as the windows show it: the
// worker stores values, the window thread puts them on the bar and the hint
// line at its own pace, so the windows keep repainting.
class SharedProgress : public scan::ScanProgress {
public:
    void SetRange(long long minimum, long long maximum) override;
    void SetValue(long long value) override;
    long long Value() const override { return value_.load(std::memory_order_relaxed); }
    void SetHint(std::string_view hint) override;

    // Shows the latest range, value and hint in the window that started the
    // scan (window thread); ShowBar the range and value alone.
    void Show(ScanCaller& window);
    void ShowBar(ScanCaller& window) const;

private:
    std::atomic<long long> value_{0};
    std::atomic<long long> minimum_{0};
    std::atomic<long long> maximum_{100};
    std::mutex hintMutex_;
    std::string hint_;
    bool hintChanged_ = false;
};

// One scan from the Continue button until its found files are handed to the
// window that started it. The drive walk, the matching and the reading of the
// found list run on a worker thread; everything that touches a window runs on
// the window thread.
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
    void Finish(bool closeScanNow);
    void ShowProgress();

    ScanCaller& main_;
    ScanMode mode_;
    // The scan as it was asked for at the start.
    scan::ScanRequest request_;
    std::unique_ptr<BusyHold> busy_;
    SharedProgress mainProgress_;
    SharedProgress resultsProgress_;
    QTimer ticker_;
    // The found files are being read into the results window.
    bool loadingFoundFiles_ = false;
    long long loadingMaximum_ = 0;
    QThread* worker_ = nullptr;
    platform::RootLock scanLock_; // from the worker's start to Finish
};

} // namespace kelvanor
