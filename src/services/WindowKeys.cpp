// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/WindowKeys.h"

#include "services/PictureButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace kelvanor {

namespace {

// Presses a push button or a picture button as a click of the mouse does.
bool Press(QWidget* button) {
    if (button == nullptr || !button->isVisible() || !button->isEnabled()) {
        return false;
    }
    if (auto* push = qobject_cast<QAbstractButton*>(button)) {
        push->click();
        return true;
    }
    if (auto* picture = qobject_cast<PictureButton*>(button)) {
        picture->Click();
        return true;
    }
    return false;
}

// Sees the keys that no control of its window took: a key goes to the
// control with the focus first and comes to the window only when that
// control passes it over, as a push button passes Enter over.
class WindowKeyFilter : public QObject {
public:
    WindowKeyFilter(QWidget* window, WindowKeys keys)
        : QObject(window), window_(window), keys_(keys) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier) {
            return false;
        }
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            auto* focused = qobject_cast<QPushButton*>(window_->focusWidget());
            return focused != nullptr && Press(focused);
        }
        case Qt::Key_Escape:
            if (keys_.exit != nullptr) {
                Press(keys_.exit);
                return true;
            }
            if (keys_.escapeCloses) {
                window_->close();
                return true;
            }
            return false;
        case Qt::Key_F1:
            return keys_.help != nullptr && Press(keys_.help);
        default:
            return false;
        }
    }

private:
    QWidget* window_;
    WindowKeys keys_;
};

} // namespace

void SetUpWindowKeys(QWidget* window, WindowKeys keys) {
    window->installEventFilter(new WindowKeyFilter(window, keys));
}

} // namespace kelvanor
