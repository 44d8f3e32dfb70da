// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/ScanRun.h"

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "scan/FoundList.h"
#include "scan/Walk.h"
#include "services/Controls.h"

#include <QMessageBox>
#include <algorithm>
#include <memory>

namespace kelvanor {

void SharedProgress::SetRange(long long minimum, long long maximum) {
    minimum_.store(minimum, std::memory_order_relaxed);
    maximum_.store(maximum, std::memory_order_relaxed);
    job_.Report();
}

void SharedProgress::SetValue(long long value) {
    value_.store(value, std::memory_order_relaxed);
    job_.Report();
}

void SharedProgress::SetHint(std::string_view hint) {
    {
        std::lock_guard lock(hintMutex_);
        hint_ = hint;
        hintChanged_ = true;
    }
    job_.Report();
}

void SharedProgress::ShowBar(ScanCaller& window) const {
    window.ShowScanProgress(minimum_.load(std::memory_order_relaxed),
                            maximum_.load(std::memory_order_relaxed), Value());
}

void SharedProgress::Show(ScanCaller& window) {
    ShowBar(window);
    std::lock_guard lock(hintMutex_);
    if (hintChanged_) {
        window.ShowScanHint(QString::fromStdString(hint_));
        hintChanged_ = false;
    }
}

ScanRun::ScanRun(ScanCaller& main, ScanMode mode) : main_(main), mode_(mode) {
    connect(&job_, &BackgroundJob::reported, this, &ScanRun::ShowProgress);
}

ScanRun::~ScanRun() = default;

void ScanRun::Start() {
    request_ = main_.ScanRequestFor(mode_);
    const platform::Host& host = main_.host();
    auto result = std::make_shared<std::optional<scan::ScanResult>>();
    auto locked = std::make_shared<int>(0);
    job_.Run(
        [this, &host, request = request_, result, locked] {
            // The work files are the system root's: a scan from the command
            // line running on it is waited for, and none starts before this
            // one's results are loaded. A lock that cannot be taken at all
            // stops the scan before it writes anything.
            *locked = scanLock_.Take(host, scan::kScanLock, true);
            if (*locked == 0) {
                *result = scan::RunScan(host, request, mainProgress_, scan::SystemClock());
            }
        },
        [this, result, locked] {
            if (*locked != 0) {
                LockFailed(*locked);
            } else {
                Matched(**result);
            }
        });
}

void ScanRun::ShowProgress() {
    mainProgress_.Show(main_);
    if (loadingFoundFiles_) {
        main_.ShowFoundFilesLoading(resultsProgress_.Value(), loadingMaximum_);
    }
}

void ScanRun::LockFailed(int error) {
    QMessageBox* box =
        MakeLockFailedBox("The scan cannot start.", "keeps two scans of the same system root apart",
                          platform::RootLockPath(main_.host(), scan::kScanLock), error,
                          "then start the scan again.", main_.callerWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    Finish(true);
    box->show();
}

void ScanRun::Matched(const scan::ScanResult& result) {
    switch (result.outcome) {
    case scan::ScanOutcome::EmptySavedTree:
        Finish(false);
        return;
    case scan::ScanOutcome::NoDirectoryList:
        StartNotice(main_.host(), layout::kNoDirListNotice);
        Finish(true);
        return;
    case scan::ScanOutcome::NoFileList:
        StartNotice(main_.host(), layout::kNoFileListNotice);
        Finish(true);
        return;
    case scan::ScanOutcome::NoFoundList:
        // No results window for a list that is not whole; the notice says
        // why (the disk-full notice for a full disk), and the saved tree
        // stays as it was.
        ShowFailureNotice(main_.host(), result.workFileFailure);
        Finish(true);
        return;
    case scan::ScanOutcome::Matched:
        break;
    }
    mainProgress_.SetValue(0);

    ScanCounts counts;
    counts.driveLetter = request_.driveLetter;
    counts.dirCount = result.dirCount;
    counts.fileCount = result.fileCount;
    counts.foundCount = result.foundCount;
    counts.directoryLimitReached = result.directoryLimitReached;
    counts.directoryLimit = request_.maxDirectories;
    main_.ShowScanResults(counts, result.foundListExists);
    if (!result.foundListExists) {
        // No configuration file: the window shows its counters only.
        SaveTree();
        return;
    }

    resultsProgress_.SetValue(0);
    loadingMaximum_ = result.fileCount;
    loadingFoundFiles_ = true;
    const platform::Host& host = main_.host();
    const long long fileCount = result.fileCount;
    const long long foundCount = result.foundCount;
    const char drive = request_.driveLetter;
    // What each path named when it was read: the commands of the results
    // window act on these files only, and only on this drive.
    auto found = std::make_shared<FoundFiles>(FoundFiles{ListedFiles(drive), 0, result.reasons});
    job_.Run(
        [this, &host, fileCount, foundCount, found] {
            found->listed.Reserve(static_cast<std::size_t>(std::max(foundCount, 0LL)));
            found->totalBytes = LoadFoundList(
                host, layout::kFoundList, found->listed,
                [&](std::string_view, long long) { scan::CycleStep(resultsProgress_, fileCount); });
        },
        [this, found] { Loaded(*found); });
}

void ScanRun::Loaded(FoundFiles& found) {
    loadingFoundFiles_ = false;
    main_.ShowFoundFiles(std::move(found));
    SaveTree();
}

void ScanRun::SaveTree() {
    // The directory list becomes the drive's saved tree, as the last step of
    // the scan: a large tree is copied while the windows stay drawn.
    const platform::Host& host = main_.host();
    job_.Run([&host, drive = request_.driveLetter] { scan::SaveTree(host, drive); },
             [this] { Finish(true); });
}

void ScanRun::Finish(bool closeScanNow) {
    scanLock_.Release();
    mainProgress_.SetValue(0);
    mainProgress_.ShowBar(main_);
    Q_EMIT finished(closeScanNow);
    deleteLater();
}

} // namespace kelvanor
