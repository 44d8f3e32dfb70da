#include "services/HoverHints.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

namespace kelvanor {

HoverHints::HoverHints(QLabel* statusLine, bool repaintAtOnce, QObject* parent)
    : QObject(parent), statusLine_(statusLine), repaintAtOnce_(repaintAtOnce) {}

void HoverHints::Add(QWidget* control, const QString& hint) {
    hints_.insert(control, hint);
    control->setMouseTracking(true);
    control->installEventFilter(this);
    // A list's entries lie on its viewport, which carries the list's hint.
    if (auto* list = qobject_cast<QAbstractScrollArea*>(control)) {
        Add(list->viewport(), hint);
    }
}

bool HoverHints::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        auto* control = static_cast<QWidget*>(watched);
        auto* move = static_cast<QMouseEvent*>(event);
        // A move that reached this control from a child without a hint of its
        // own is not over the control's free area.
        QWidget* under = control->childAt(control->mapFromGlobal(move->globalPosition().toPoint()));
        if (under == nullptr && control->isEnabled()) {
            const QString& hint = hints_.value(watched);
            if (statusLine_->text() != hint) {
                statusLine_->setText(hint);
                if (repaintAtOnce_) {
                    statusLine_->repaint();
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvanor
