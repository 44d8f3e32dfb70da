#include "scan/ScanRun.h"

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "core/Text.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "results/FoundList.h"
#include "results/ResultsWindow.h"
#include "scan/ScanNowWindow.h"
#include "scan/Walk.h"
#include "services/BusyHold.h"
#include "services/Controls.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QSlider>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <memory>

namespace kelvanor {

namespace {

// How often the window thread puts the worker's progress on the controls.
constexpr int kProgressIntervalMs = 40;

} // namespace

void SharedProgress::SetRange(long long minimum, long long maximum) {
    minimum_.store(minimum, std::memory_order_relaxed);
    maximum_.store(maximum, std::memory_order_relaxed);
}

void SharedProgress::SetValue(long long value) {
    value_.store(value, std::memory_order_relaxed);
}

void SharedProgress::SetHint(std::string_view hint) {
    std::lock_guard lock(hintMutex_);
    hint_ = hint;
    hintChanged_ = true;
}

void SharedProgress::Show(QProgressBar* bar, QLabel* hintLine) {
    // A bar holds an int range; the scan's counts are scaled into it.
    const long long minimum = minimum_.load(std::memory_order_relaxed);
    const long long maximum = std::max(minimum, maximum_.load(std::memory_order_relaxed));
    const long long value = std::clamp(Value(), minimum, maximum);
    constexpr long long kBarSteps = 1'000'000;
    const long long span = maximum - minimum;
    const int shown = span <= kBarSteps ? static_cast<int>(value - minimum)
                                        : static_cast<int>((value - minimum) * kBarSteps / span);
    bar->setRange(0, static_cast<int>(std::min(span, kBarSteps)));
    bar->setValue(shown);
    if (hintLine != nullptr) {
        std::lock_guard lock(hintMutex_);
        if (hintChanged_) {
            hintLine->setText(QString::fromStdString(hint_));
            hintChanged_ = false;
        }
    }
}

ScanRun::ScanRun(ScanCaller& main, ScanNowWindow& scanNow) : main_(main), scanNow_(scanNow) {
    ticker_.setInterval(kProgressIntervalMs);
    connect(&ticker_, &QTimer::timeout, this, &ScanRun::ShowProgress);
}

ScanRun::~ScanRun() = default;

void ScanRun::Start() {
    busy_ = std::make_unique<BusyHold>();
    SharedState& state = main_.state();
    // The days are read from the slider itself when the matching starts.
    state.dateCriterion.days = main_.CriterionDays();
    scan::ScanRequest request;
    request.driveLetter = state.driveLetter;
    request.scanMode = state.scanMode;
    request.maxDirectories = state.directoryLimit;
    request.match.windowsDir = state.windowsDir;
    request.match.excludeFlags = state.excludeFlags;
    request.match.dateCriterion = state.dateCriterion;
    ticker_.start();

    const platform::Host& host = main_.host();
    worker_ = QThread::create([this, &host, request] {
        // The work files are the system root's: a scan from the command line
        // running on it is waited for, and none starts before this one's
        // results are loaded.
        scanLock_.Take(host, scan::kScanLock, true);
        const scan::ScanResult result =
            scan::RunScan(host, request, mainProgress_, scan::SystemClock());
        QMetaObject::invokeMethod(
            this, [this, result] { Matched(result); }, Qt::QueuedConnection);
    });
    connect(worker_, &QThread::finished, worker_, &QObject::deleteLater);
    worker_->start();
}

void ScanRun::ShowProgress() {
    mainProgress_.Show(main_.progressBar(), main_.hintLine());
    if (results_ && results_->ProgressBar1->isVisible()) {
        resultsProgress_.Show(results_->ProgressBar1, nullptr);
    }
}

void ScanRun::Matched(const scan::ScanResult& result) {
    SharedState& state = main_.state();
    state.dirCount = result.dirCount;
    state.fileCount = result.fileCount;
    state.foundCount = result.foundCount;
    ShowProgress();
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
        ShowErrorNotice(main_.host(), platform::ProbeStatusFromErrno(result.writeError));
        Finish(true);
        return;
    case scan::ScanOutcome::Matched:
        break;
    }
    mainProgress_.SetValue(0);

    results_ = main_.ShowResultsWindow();
    results_->setWindowTitle(QString("ZezuVozes  -  Drive ( %1 )").arg(QChar(state.driveLetter)));
    results_->Label4->setText(QString::fromStdString(CounterText(result.dirCount)));
    results_->Label5->setText(QString::fromStdString(CounterText(result.fileCount)));
    results_->Label6->setText(QString::fromStdString(CounterText(result.foundCount)));
    results_->ShowFolderLimit(result.directoryLimitReached, state.directoryLimit);
    if (!result.foundListExists) {
        // No configuration file: the window shows its counters only.
        scan::SaveTree(main_.host(), state.driveLetter);
        Finish(true);
        return;
    }

    results_->List1->clear();
    results_->SetListedFiles({});
    resultsProgress_.SetRange(0, result.fileCount);
    resultsProgress_.SetValue(0);
    results_->ProgressBar1->show();
    const platform::Host& host = main_.host();
    const long long fileCount = result.fileCount;
    const long long foundCount = result.foundCount;
    worker_ = QThread::create([this, &host, fileCount, foundCount] {
        PathEntries paths;
        // What each path named when it was read: the commands of the
        // results window act on these files only.
        auto listed = std::make_shared<ListedFiles>();
        listed->Reserve(static_cast<std::size_t>(std::max(foundCount, 0LL)));
        const double total =
            LoadFoundList(host, layout::kFoundList, *listed, [&](std::string_view path, long long) {
                paths.Append(path);
                scan::CycleStep(resultsProgress_, fileCount);
            });
        QMetaObject::invokeMethod(
            this,
            [this, paths = std::move(paths), listed = std::move(listed), total] {
                Loaded(paths, *listed, total);
            },
            Qt::QueuedConnection);
    });
    connect(worker_, &QThread::finished, worker_, &QObject::deleteLater);
    worker_->start();
}

void ScanRun::Loaded(const PathEntries& paths, ListedFiles& listed, double total) {
    if (results_) {
        AddPathEntries(results_->List1, paths);
        results_->SetListedFiles(std::move(listed));
        results_->Label9->setText(QString::fromStdString(CounterText(std::llround(total))));
        results_->Label10->setText(" ... / ... ");
        results_->ProgressBar1->setValue(0);
        results_->ProgressBar1->hide();
    }
    scan::SaveTree(main_.host(), main_.state().driveLetter);
    Finish(true);
}

void ScanRun::Finish(bool closeScanNow) {
    scanLock_.Release();
    ticker_.stop();
    main_.progressBar()->setValue(0);
    busy_.reset();
    Q_EMIT finished(closeScanNow);
    deleteLater();
}

} // namespace kelvanor
