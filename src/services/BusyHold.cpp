// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/BusyHold.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

namespace kelvanor {

// Holds back user input to the program's widgets for as long as the object lives, and shows the
// wait cursor. The constructor pushes an override cursor and filters the events of the whole
// application; the destructor undoes both, so each hold restores the cursor it covered.
BusyHold::BusyHold(QObject* parent) : QObject(parent) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

BusyHold::~BusyHold() {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

bool BusyHold::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Close:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        if (watched->isWidgetType()) {
            // A close event starts out accepted: without ignore() the window would close even
            // though the event is filtered.
            event->ignore();
            return true;
        }
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace kelvanor
