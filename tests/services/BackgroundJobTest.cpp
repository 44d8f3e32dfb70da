// SPDX-License-Identifier: GPL-3.0-or-later
// The background job of the windows' long commands: its steps run beside the
// window thread, which keeps its events and, with the input held, holds back
// the user's clicks and shows the hourglass; reports come paced, the last
// one always; the steps follow one another.
#include "services/BackgroundJob.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

using namespace kelvanor;
using namespace std::chrono_literals;

namespace {

// A shown button that counts its clicks.
struct Button {
    QPushButton button{"Display"};
    int clicks = 0;

    Button() {
        QObject::connect(&button, &QPushButton::clicked, &button, [this] { ++clicks; });
        button.show();
    }
    // A click the user makes, as the window system delivers it.
    void Click() { QTest::mouseClick(&button, Qt::LeftButton); }
};

} // namespace

class BackgroundJobTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aStepRunsBesideTheWindowThreadWhichKeepsItsEvents();
    void theInputIsHeldWhileAStepRuns_data();
    void theInputIsHeldWhileAStepRuns();
    void reportsComePacedAndTheLastOneShowsAll_data();
    void reportsComePacedAndTheLastOneShowsAll();
    void aStepMayFollowAnother();
    void aJobDestroyedWaitsForItsStep();
};

void BackgroundJobTest::aStepRunsBesideTheWindowThreadWhichKeepsItsEvents() {
    BackgroundJob job(BackgroundJob::Input::Held);
    std::binary_semaphore release(0);
    QThread* workThread = nullptr;
    QThread* doneThread = nullptr;
    bool runningInDone = true;
    job.Run(
        [&] {
            workThread = QThread::currentThread();
            release.acquire();
        },
        [&] {
            doneThread = QThread::currentThread();
            runningInDone = job.running();
        });
    // The command has returned while its work waits; the window thread runs
    // its events meanwhile (here the timer that lets the work end).
    QVERIFY(job.running());
    bool timerRan = false;
    QTimer::singleShot(20, &job, [&] {
        timerRan = true;
        release.release();
    });
    QTRY_VERIFY(doneThread != nullptr);
    QVERIFY(timerRan);
    QVERIFY(workThread != nullptr && workThread != QThread::currentThread());
    QCOMPARE(doneThread, QThread::currentThread());
    QVERIFY(!runningInDone);
    QVERIFY(!job.running());
}

void BackgroundJobTest::theInputIsHeldWhileAStepRuns_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("held") << true;
    QTest::newRow("free") << false;
}

void BackgroundJobTest::theInputIsHeldWhileAStepRuns() {
    QFETCH(bool, held);
    Button button;
    QVERIFY(QTest::qWaitForWindowExposed(&button.button));
    BackgroundJob job(held ? BackgroundJob::Input::Held : BackgroundJob::Input::Free);
    std::binary_semaphore release(0);
    bool done = false;
    int clicksInDone = 0;
    bool cursorInDone = true;
    job.Run([&] { release.acquire(); },
            [&] {
                // A message box of `done` takes the user's clicks.
                cursorInDone = QApplication::overrideCursor() != nullptr;
                button.Click();
                clicksInDone = button.clicks;
                done = true;
            });
    if (held) {
        QVERIFY(QApplication::overrideCursor() != nullptr);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    } else {
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
    button.Click();
    QTest::keyClick(&button.button, Qt::Key_Space);
    QTest::qWait(20);
    QCOMPARE(button.clicks, held ? 0 : 2);
    release.release();
    QTRY_VERIFY(done);
    QVERIFY(!cursorInDone);
    QCOMPARE(clicksInDone, held ? 1 : 3);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void BackgroundJobTest::reportsComePacedAndTheLastOneShowsAll_data() {
    QTest::addColumn<int>("intervalMs");
    QTest::newRow("paced") << 40;
    QTest::newRow("as soon as the window gets to it") << 0;
}

void BackgroundJobTest::reportsComePacedAndTheLastOneShowsAll() {
    QFETCH(int, intervalMs);
    BackgroundJob job(BackgroundJob::Input::Held, std::chrono::milliseconds(intervalMs));
    constexpr long long kSteps = 30'000;
    std::atomic<long long> value{0};
    std::vector<long long> shown;
    std::vector<qint64> shownAt;
    QElapsedTimer clock;
    connect(&job, &BackgroundJob::reported, &job, [&] {
        shown.push_back(value.load());
        shownAt.push_back(clock.elapsed());
    });
    long long shownBeforeDone = -1;
    bool done = false;
    clock.start();
    job.Run(
        [&] {
            // A report for every step, as a scan reports every file; the
            // work lasts a few intervals.
            for (long long step = 1; step <= kSteps; ++step) {
                value.store(step);
                job.Report();
                if (step % 1000 == 0) {
                    std::this_thread::sleep_for(10ms);
                }
            }
        },
        [&] {
            shownBeforeDone = shown.empty() ? -1 : shown.back();
            done = true;
        });
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    const qint64 lasted = clock.elapsed();
    // Shown while the work went on, and whole at its end, before `done`.
    QVERIFY2(shown.size() >= 2, qPrintable(QString::number(shown.size())));
    QCOMPARE(shownBeforeDone, kSteps);
    QVERIFY(std::is_sorted(shown.begin(), shown.end()));
    if (intervalMs > 0) {
        // No two reports within the interval (a timer may fire a little
        // early), whatever the work reported: the last one comes at the end.
        for (std::size_t i = 1; i + 1 < shownAt.size(); ++i) {
            QVERIFY2(shownAt[i] - shownAt[i - 1] >= intervalMs * 9 / 10,
                     qPrintable(QString("%1 ms apart").arg(shownAt[i] - shownAt[i - 1])));
        }
        QVERIFY(static_cast<qint64>(shown.size()) <= lasted / (intervalMs * 9 / 10) + 2);
    }
    // Nothing more once the step has ended.
    const std::size_t reports = shown.size();
    job.Report();
    QTest::qWait(2 * intervalMs + 20);
    QCOMPARE(shown.size(), reports);
}

void BackgroundJobTest::aStepMayFollowAnother() {
    BackgroundJob job(BackgroundJob::Input::Held);
    std::vector<std::string> order;
    std::atomic<bool> heldInSecond{false};
    job.Run([&] { order.push_back("first work"); },
            [&] {
                order.push_back("first done");
                job.Run(
                    [&] {
                        order.push_back("second work");
                        std::this_thread::sleep_for(20ms);
                    },
                    [&] { order.push_back("second done"); });
                heldInSecond = QApplication::overrideCursor() != nullptr;
            });
    QTRY_COMPARE(order.size(), std::size_t(4));
    QCOMPARE(order,
             (std::vector<std::string>{"first work", "first done", "second work", "second done"}));
    QVERIFY(heldInSecond);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void BackgroundJobTest::aJobDestroyedWaitsForItsStep() {
    auto job = std::make_unique<BackgroundJob>(BackgroundJob::Input::Held);
    std::atomic<bool> workEnded{false};
    bool done = false;
    job->Run(
        [&] {
            std::this_thread::sleep_for(50ms);
            workEnded = true;
        },
        [&] { done = true; });
    job.reset();
    QVERIFY(workEnded);
    QTest::qWait(20);
    QVERIFY(!done);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

QTEST_MAIN(BackgroundJobTest)
#include "BackgroundJobTest.moc"
