#include "services/LeaveCloser.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kelvanor {

LeaveCloser::LeaveCloser(QWidget* window, std::function<bool()> keepOpen)
    : QObject(window), window_(window), keepOpen_(std::move(keepOpen)) {
    window->installEventFilter(this);
}

bool LeaveCloser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WindowDeactivate) {
        // The window that takes over is known once the activation has settled.
        QTimer::singleShot(0, this, &LeaveCloser::CloseIfAnotherWindowIsActive);
    }
    return QObject::eventFilter(watched, event);
}

void LeaveCloser::CloseIfAnotherWindowIsActive() {
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active != window_ && window_->isVisible() &&
        !(keepOpen_ && keepOpen_())) {
        window_->close();
    }
}

} // namespace kelvanor
