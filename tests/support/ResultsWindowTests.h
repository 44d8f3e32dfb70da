// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the tests that drive a results window share: its dialogs answered by
// the test, and the wait for a batch (Clean all, Save then clean all), which
// runs beside the window thread.
#include "results/ResultsDialogs.h"
#include "results/ResultsWindow.h"

#include <QSignalSpy>
#include <QString>
#include <functional>

namespace kelvanor::test {

// The dialogs of a results window, each answered by the function the test
// puts in; one left out cancels the printer dialog, answers No and tells
// nothing.
struct AnsweredDialogs : ResultsDialogs {
    std::function<bool(QPrinter&)> askPrinter;
    std::function<bool(const QString& title, const QString& text)> askYesNo;
    std::function<void(const QString& title, const QString& text)> tell;

    bool AskPrinter(QPrinter& printer) override { return askPrinter && askPrinter(printer); }
    bool AskYesNo(const QString& title, const QString& text) override {
        return askYesNo && askYesNo(title, text);
    }
    void Tell(const QString& title, const QString& text) override {
        if (tell) {
            tell(title, text);
        }
    }
};

// Waits until the batch the window runs has ended (true at once when it runs
// none, as after a question answered No or a refused drive).
inline bool AwaitBatch(ResultsWindow* window, int timeoutMs = 20000) {
    if (window == nullptr || !window->batchRunning()) {
        return true;
    }
    QSignalSpy ended(window, &ResultsWindow::batchEnded);
    return ended.wait(timeoutMs);
}

} // namespace kelvanor::test
