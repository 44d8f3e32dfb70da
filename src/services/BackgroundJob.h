// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QThread;

namespace kelvanor {

class BusyHold;

// The long work of a command, off the window thread. Each step of it runs on
// a worker thread while the window thread goes back to its events and keeps
// the windows painted; what the work reports, and the end of the step, come
// back to the window thread through queued signals. The command starts the
// job and returns: no event loop runs inside a command.
//
// With the input held, the program is meanwhile busy as a single-threaded
// program running a long command is: the pointer is the hourglass and the
// user's input to the program's windows is held back (BusyHold).
class BackgroundJob : public QObject {
    Q_OBJECT
public:
    enum class Input {
        Held, // the hourglass, and no input to the windows, while a step runs
        Free, // the windows take input as ever (closing one may end the work)
    };

    // How often reports reach the window thread at most: the work may report
    // per file, the window shows it a few times a second.
    static constexpr std::chrono::milliseconds kReportInterval{40};

    explicit BackgroundJob(Input input, std::chrono::milliseconds reportInterval = kReportInterval,
                           QObject* parent = nullptr);
    // Waits for a step that still runs; its `done` is not called.
    ~BackgroundJob() override;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Runs `work` on a worker thread, then `done` on the window thread, once
    // the input is free again and a last `reported` has shown everything the
    // work did. `done` may run the job's next step. One step at a time.
    void Run(std::function<void()> work, std::function<void()> done);

    // True from Run until the step's `done` is called.
    bool running() const { return worker_ != nullptr; }

    // Called by the work, on its thread, when it has something new to show:
    // `reported` follows on the window thread, at most once an interval, to
    // show whatever the work has reported by then. Cheap enough to be
    // called for every file.
    void Report();

Q_SIGNALS:
    // The window shows what the work has reported (window thread).
    void reported();

private:
    // A report reached the window thread.
    void Deliver();
    // The interval after the last report shown is over.
    void Paced();
    void Show();
    void StepEnded();

    Input input_;
    std::chrono::milliseconds reportInterval_;
    std::unique_ptr<QThread> worker_;
    std::function<void()> done_;
    std::unique_ptr<BusyHold> hold_;
    // The work reported since the last report shown; while it is true no
    // further report is queued.
    std::atomic<bool> pending_{false};
    QTimer pace_;
};

} // namespace kelvanor
