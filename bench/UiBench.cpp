// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the windows during long work, in the system root of KELVANOR_ROOT:
//
//   kelvanor-ui-bench stall LETTER   scans drive LETTER from the Scan Now
//       window into the results window and reports the longest time the
//       window thread went without running its events.
//   kelvanor-ui-bench list           loads the found list of the last scan
//       (C:\KELVANOR\FNDFIL.XLT) into the results window and compares the time
//       with reading the lengths of the same files alone.
//   kelvanor-ui-bench clean | save   runs Clean all, or Save then clean all,
//       from the results window filled with the found list, and reports the
//       time and the longest time the window thread went without its events.
//   kelvanor-ui-bench safearea       opens the Safe Area window and compares
//       the time it takes to list the Safe Area with reading its names alone.
#include "app/MainWindow.h"
#include "core/InstallLayout.h"
#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "platform/TextFile.h"
#include "results/ResultsWindow.h"
#include "safearea/SafeAreaWindow.h"
#include "scan/FoundList.h"
#include "scan/ScanNowWindow.h"
#include "services/Controls.h"
#include "services/PathListBox.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>

using namespace kelvanor;

namespace {

int Stall(const platform::Host& host, char letter) {
    MainWindowState state;
    MainWindow main(host, state);
    if (!main.Load()) {
        std::fprintf(stderr, "start-up failed: no configuration file?\n");
        return 1;
    }
    main.show();
    // The drive list, found by its name as a user's tools find it.
    auto* drives = main.findChild<QComboBox*>("Drive1");
    if (drives == nullptr) {
        std::fprintf(stderr, "the main window has no drive list\n");
        return 1;
    }
    drives->setCurrentIndex(
        drives->findText(QString(QChar(letter).toLower()) + ":", Qt::MatchStartsWith));
    main.StartScanning();
    ScanNowWindow* scanNow = main.scanNowWindow();
    if (scanNow == nullptr) {
        std::fprintf(stderr, "drive %c does not answer\n", letter);
        return 1;
    }

    // A timer that wants to run every millisecond: the gaps between its runs
    // are the times the window thread was busy with something else.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    long long ticks = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    });
    QObject::connect(scanNow, &ScanNowWindow::scanFinished, &ticker, [&] {
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        // The counts as the results window shows them.
        QString counts[3];
        if (ResultsWindow* results = main.resultsWindow()) {
            for (int i = 0; i < 3; ++i) {
                const auto* label = results->findChild<QLabel*>(QString("Label%1").arg(4 + i));
                counts[i] = label != nullptr ? label->text().trimmed() : QString();
            }
        }
        std::printf("scan of %c: %.2f s, directories %s files %s found %s\n", letter, seconds,
                    qPrintable(counts[0]), qPrintable(counts[1]), qPrintable(counts[2]));
        std::printf("window thread: %lld timer runs, longest stall %.1f ms\n", ticks,
                    static_cast<double>(longest) / 1e6);
        QApplication::quit();
    });
    clock.start();
    ticker.start();
    QTimer::singleShot(0, scanNow, &ScanNowWindow::ContinueScan);
    return QApplication::exec();
}

int List(const platform::Host& host) {
    std::vector<std::string> paths;
    {
        platform::LineReader reader(host, layout::kFoundList);
        std::string_view line;
        while (reader.Next(line)) {
            paths.emplace_back(line);
        }
    }
    if (paths.empty()) {
        std::fprintf(stderr, "the found list is empty: run a scan first\n");
        return 1;
    }
    double bestLengths = 1e9;
    double bestFill = 1e9;
    for (int run = 0; run < 5; ++run) {
        // The lengths alone.
        QElapsedTimer timer;
        timer.start();
        platform::EntryQuery query(host);
        double total = 0;
        for (const std::string& path : paths) {
            if (auto info = query.Query(path)) {
                total += static_cast<double>(info->length);
            }
        }
        bestLengths = std::min(bestLengths, static_cast<double>(timer.nsecsElapsed()) / 1e6);

        // The results window filled as a scan fills it: the found list read
        // with every file's length and identity, then the entries put into
        // the list.
        auto* results = new ResultsWindow(host);
        results->show();
        QCoreApplication::processEvents();
        timer.restart();
        FoundFiles found;
        found.totalBytes = LoadFoundList(host, layout::kFoundList, found.listed,
                                         [](std::string_view, long long) {});
        const double size = found.totalBytes;
        results->ShowFoundFiles(std::move(found));
        QCoreApplication::processEvents();
        bestFill = std::min(bestFill, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (size != total) {
            std::fprintf(stderr, "the two readings disagree\n");
        }
        delete results;
    }
    std::printf("entries %zu: lengths alone %.1f ms, results window filled %.1f ms, ratio %.2f\n",
                paths.size(), bestLengths, bestFill, bestFill / bestLengths);
    return 0;
}

// Clean all or Save then clean all of every file of the found list, from the
// results window's button, while a 1 ms timer on the window thread records
// its longest stall.
int Batch(const platform::Host& host, bool save) {
    // The list as a scan loads it: each path with the file it names, so the
    // batch deletes the files the window listed.
    FoundFiles found;
    found.totalBytes =
        LoadFoundList(host, layout::kFoundList, found.listed, [](std::string_view, long long) {});
    const auto files = static_cast<long long>(found.listed.entries());
    if (files == 0) {
        std::fprintf(stderr, "the found list is empty\n");
        return 1;
    }
    // Yes to the question; the summary kept for the report.
    struct Answers : ResultsDialogs {
        QString summary;
        bool AskPrinter(QPrinter&) override { return false; }
        bool AskYesNo(const QString&, const QString&) override { return true; }
        void Tell(const QString&, const QString& text) override { summary = text; }
    } answers;
    // The window deletes itself once the batch has closed it.
    auto& results = *new ResultsWindow(host, nullptr, &answers);
    results.ShowScanCounts('D', platform::DriveKind::Fixed, 1, files, files);
    results.ShowFoundFiles(std::move(found));
    results.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    long long ticks = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    });
    clock.start();
    ticker.start();
    QObject::connect(&results, &ResultsWindow::batchEnded, &ticker, [&] {
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        std::printf("%s of %lld files: %.2f s (%s)\n", save ? "save then clean all" : "clean all",
                    files, seconds, answers.summary.simplified().toUtf8().constData());
        std::printf("window thread: %lld timer runs, longest stall %.1f ms\n", ticks,
                    static_cast<double>(longest) / 1e6);
        QApplication::quit();
    });
    QTimer::singleShot(0, &results, [&] {
        if (save) {
            results.SaveThenCleanAll();
        } else {
            results.CleanAll();
        }
    });
    return QApplication::exec();
}

// Opens the Safe Area window on the Safe Area as it is and compares the time
// it takes to list it with reading the directory's names alone; best of five.
int SafeArea(const platform::Host& host) {
    const auto directory = host.HostPath(layout::kSafeArea);
    if (!directory) {
        return 1;
    }
    double bestNames = 1e9;
    double bestWindow = 1e9;
    std::size_t names = 0;
    int listed = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        names = 0;
        if (DIR* dir = ::opendir(directory->c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                names += entry->d_name[0] != '.' ? 1 : 0;
            }
            ::closedir(dir);
        }
        bestNames = std::min(bestNames, static_cast<double>(timer.nsecsElapsed()) / 1e6);

        timer.restart();
        auto* window = new SafeAreaWindow(host);
        window->show();
        QCoreApplication::processEvents();
        bestWindow = std::min(bestWindow, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        listed = window->findChild<PathListBox*>("List1")->count();
        delete window;
    }
    std::printf("Safe Area of %zu files (%d listed): names alone %.1f ms, window listed %.1f ms, "
                "ratio %.2f\n",
                names, listed, bestNames, bestWindow, bestWindow / bestNames);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const platform::Host host = platform::Host::FromEnvironment();
    const QStringList args = QApplication::arguments();
    if (args.size() == 3 && args[1] == "stall" && args[2].size() == 1) {
        return Stall(host, args[2].at(0).toUpper().toLatin1());
    }
    if (args.size() == 2 && args[1] == "list") {
        return List(host);
    }
    if (args.size() == 2 && args[1] == "safearea") {
        return SafeArea(host);
    }
    if (args.size() == 2 && (args[1] == "clean" || args[1] == "save")) {
        return Batch(host, args[1] == "save");
    }
    std::fprintf(stderr,
                 "usage: kelvanor-ui-bench stall LETTER | list | clean | save | safearea\n");
    return 2;
}
