// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/BackgroundJob.h"

#include "services/BusyHold.h"

#include <QThread>
#include <utility>

namespace kelvanor {

BackgroundJob::BackgroundJob(Input input, std::chrono::milliseconds reportInterval, QObject* parent)
    : QObject(parent), input_(input), reportInterval_(reportInterval) {
    pace_.setSingleShot(true);
    connect(&pace_, &QTimer::timeout, this, &BackgroundJob::Paced);
}

BackgroundJob::~BackgroundJob() {
    if (worker_ != nullptr) {
        worker_->wait();
    }
}

void BackgroundJob::Run(std::function<void()> work, std::function<void()> done) {
    Q_ASSERT(worker_ == nullptr);
    done_ = std::move(done);
    if (input_ == Input::Held && hold_ == nullptr) {
        hold_ = std::make_unique<BusyHold>();
    }
    worker_.reset(QThread::create([this, work = std::move(work)] {
        work();
        // Queued after every report the work made, so those reach the window
        // first.
        QMetaObject::invokeMethod(this, &BackgroundJob::StepEnded, Qt::QueuedConnection);
    }));
    worker_->start();
}

void BackgroundJob::Report() {
    if (pending_.load(std::memory_order_relaxed) ||
        pending_.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    QMetaObject::invokeMethod(this, &BackgroundJob::Deliver, Qt::QueuedConnection);
}

void BackgroundJob::Deliver() {
    // Within the interval after the last report shown, the timer shows this
    // one when the interval is over.
    if (worker_ != nullptr && !pace_.isActive()) {
        Show();
    }
}

void BackgroundJob::Paced() {
    if (worker_ != nullptr && pending_.load(std::memory_order_acquire)) {
        Show();
    }
}

void BackgroundJob::Show() {
    // Cleared before the window reads, so a report made while it reads is
    // shown next time.
    pending_.store(false, std::memory_order_release);
    Q_EMIT reported();
    if (reportInterval_.count() > 0) {
        pace_.start(reportInterval_);
    }
}

void BackgroundJob::StepEnded() {
    worker_->wait();
    worker_.reset();
    pace_.stop();
    // Once more, whatever was reported: with the worker gone, everything it
    // stored is there to be shown.
    pending_.store(false, std::memory_order_relaxed);
    Q_EMIT reported();
    // The input is free before `done`, which may show a message box; a next
    // step holds it again.
    hold_.reset();
    const std::function<void()> done = std::exchange(done_, nullptr);
    if (done) {
        done();
    }
}

} // namespace kelvanor
