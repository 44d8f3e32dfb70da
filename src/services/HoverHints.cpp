// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/HoverHints.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QWidget>

namespace kelvanor {

namespace {

// The short form of a hint: without the dots, marks and blanks it ends in.
QString ShortHint(const QString& hint) {
    QString text = hint.trimmed();
    // "Clean All ! ..." is "Clean All"; "... / ..." says nothing.
    while (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!')) ||
           text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char(' ')) ||
           text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

// The text a control shows of its own, without the marks of its shortcut
// keys; empty for a picture or a control without text.
QString VisibleText(const QWidget* control) {
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        text = button->text();
    } else if (const auto* label = qobject_cast<const QLabel*>(control);
               label != nullptr && label->pixmap().isNull()) {
        text = label->text();
    }
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.simplified();
}

} // namespace

HoverHints::HoverHints(QLabel* statusLine, bool repaintAtOnce, QObject* parent)
    : QObject(parent), statusLine_(statusLine), repaintAtOnce_(repaintAtOnce) {}

void HoverHints::Add(QWidget* control, const QString& hint) {
    hints_.insert(control, hint);
    // The hint names the control to accessibility tools too, unless it has a
    // name of its own or shows a text of its own (a button's caption, a
    // label's text), which is then its name: a screen reader says what the
    // user sees. The hint describes such a control.
    if (const QString name = ShortHint(hint);
        control->accessibleName().isEmpty() && !name.isEmpty() && !control->isWindow()) {
        if (VisibleText(control).isEmpty()) {
            control->setAccessibleName(name);
            if (name != hint.trimmed()) {
                control->setAccessibleDescription(hint.trimmed());
            }
        } else if (control->accessibleDescription().isEmpty()) {
            control->setAccessibleDescription(hint.trimmed());
        }
    }
    control->setMouseTracking(true);
    control->installEventFilter(this);
    // A list's entries lie on its viewport, which carries the list's hint.
    if (auto* list = qobject_cast<QAbstractScrollArea*>(control)) {
        Add(list->viewport(), hint);
    }
}

bool HoverHints::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && hints_.contains(watched)) {
        // A control reached with Tab explains itself as under the pointer.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            ShowHint(hints_.value(watched));
        }
    } else if (event->type() == QEvent::MouseMove) {
        auto* control = static_cast<QWidget*>(watched);
        auto* move = static_cast<QMouseEvent*>(event);
        // A move that reached this control from a child without a hint of its
        // own is not over the control's free area.
        QWidget* under = control->childAt(control->mapFromGlobal(move->globalPosition().toPoint()));
        if (under == nullptr && control->isEnabled()) {
            ShowHint(hints_.value(watched));
        }
    }
    return QObject::eventFilter(watched, event);
}

void HoverHints::Hold(const QString& text) {
    held_ = false;
    ShowHint(text);
    held_ = true;
}

void HoverHints::ShowHint(const QString& hint) {
    if (held_) {
        return;
    }
    if (statusLine_->text() != hint) {
        statusLine_->setText(hint);
        if (repaintAtOnce_) {
            statusLine_->repaint();
        }
    }
}

} // namespace kelvanor
