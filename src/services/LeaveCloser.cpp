// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/LeaveCloser.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace kelvanor {

LeaveCloser::LeaveCloser(QWidget* window, std::function<bool()> keepOpen)
    : QObject(window), window_(window), keepOpen_(std::move(keepOpen)) {
    window->installEventFilter(this);
    // Coming back from another program by clicking another window of this
    // one changes the active window without deactivating this one again.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (wasActive_ && focus != nullptr) {
            QTimer::singleShot(0, this, &LeaveCloser::CloseIfAnotherWindowIsActive);
        }
    });
}

bool LeaveCloser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WindowActivate) {
        wasActive_ = true;
    }
    if (watched == window_ && event->type() == QEvent::WindowDeactivate) {
        // The window that takes over is known once the activation has settled.
        QTimer::singleShot(0, this, &LeaveCloser::CloseIfAnotherWindowIsActive);
    }
    return QObject::eventFilter(watched, event);
}

void LeaveCloser::CloseIfAnotherWindowIsActive() {
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr || !window_->isVisible() || (keepOpen_ && keepOpen_())) {
        return;
    }
    // The window itself, or a window it owns (a question it asks), keeps it.
    for (QWidget* owner = active; owner != nullptr; owner = owner->parentWidget()) {
        if (owner == window_) {
            return;
        }
    }
    window_->close();
}

} // namespace kelvanor
