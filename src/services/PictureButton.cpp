// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/PictureButton.h"

#include "platform/TextFile.h"
#include "services/Twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace kelvanor {

namespace {

// What accessibility tools see of a picture button: a push button with the
// picture's accessible name that their press action clicks.
class AccessiblePictureButton : public QAccessibleWidget {
public:
    explicit AccessiblePictureButton(PictureButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        // An icon-only label has no text of its own to read out, so the name is taken from the
        // widget.
        if (kind == QAccessible::Name) {
            return widget()->accessibleName();
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override {
        // Click() itself does not look at whether the button is enabled, so the check has to be
        // made here.
        if (action == pressAction() && widget()->isEnabled()) {
            static_cast<PictureButton*>(widget())->Click();
        }
    }
};

QAccessibleInterface* PictureButtonAccessibility(const QString& className, QObject* object) {
    // Qt asks with the name of each class in turn, from the most derived upwards, and a null
    // answer lets it go on asking. The widget check has to come before the cast.
    if (className == QLatin1String(PictureButton::staticMetaObject.className()) &&
        object->isWidgetType()) {
        return new AccessiblePictureButton(static_cast<PictureButton*>(object));
    }
    return nullptr;
}

bool IsClickKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

PictureButton::PictureButton(const platform::Host& host, const char* objectName, QWidget* parent)
    : QLabel(parent), host_(host) {
    // A static initializer runs once, so the factory is installed with the first button and not
    // again with later ones; the comma expression only gives the static a value.
    static const bool accessible = (QAccessible::installFactory(PictureButtonAccessibility), true);
    (void)accessible;
    setObjectName(QString::fromLatin1(objectName));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMouseTracking(true);
    // With Tab alone, a mouse click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void PictureButton::SetBitmaps(std::string released, std::string pressed) {
    released_ = std::move(released);
    pressed_ = std::move(pressed);
}

bool PictureButton::LoadBitmap(const std::string& path) {
    auto bytes = platform::ReadFileBytes(host_, path);
    if (!bytes) {
        return false;
    }
    QPixmap picture;
    // Both failure returns come before setPixmap, so the old picture stays. The image format is
    // found from the bytes, not from the file's extension.
    if (!picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                              static_cast<uint>(bytes->size()))) {
        return false;
    }
    // With a larger window font the picture grows with its place, smoothly.
    if (const double scale = WindowScale(); scale != 1.0) {
        // Scaling starts from the freshly read file, so repeated presses do not blur the picture
        // further. At a scale of 1.5 a 48 by 48 bitmap becomes 72 by 72.
        picture = picture.scaled((QSizeF(picture.size()) * scale).toSize(), Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    }
    setPixmap(picture);
    return true;
}

void PictureButton::Click() {
    Q_EMIT clicked();
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps the mouse with this widget, so the release comes here even when
    // the pointer has left the picture.
    ShowPressed();
    event->accept();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
    ShowReleased();
    event->accept();
    // Dragging off before letting go restores the released bitmap but clicks nothing.
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
    if (!IsClickKey(event->key()) || event->modifiers() != Qt::NoModifier) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats and a second click key are swallowed: with Space held, pressing Enter leaves
    // heldKey_ at Space, and letting Enter go then clicks nothing.
    if (!event->isAutoRepeat() && heldKey_ == 0) {
        heldKey_ = event->key();
        ShowPressed();
    }
}

void PictureButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != heldKey_ || event->isAutoRepeat()) {
        QLabel::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Cleared before the signal, so that a slot which moves the focus, say by opening a window,
    // finds no held key in focusOutEvent.
    heldKey_ = 0;
    ShowReleased();
    Q_EMIT clicked();
}

void PictureButton::focusOutEvent(QFocusEvent* event) {
    // A key held while the focus leaves clicks nothing.
    if (heldKey_ != 0) {
        heldKey_ = 0;
        ShowReleased();
    }
    // The base handler also asks for a repaint, which takes the focus frame away.
    QLabel::focusOutEvent(event);
}

void PictureButton::paintEvent(QPaintEvent* event) {
    // The picture is painted first so that the frame lies on top of it.
    QLabel::paintEvent(event);
    if (hasFocus()) {
        // A frame in the selection colour around the picture, which styles'
        // focus rectangles (drawn for text) would hide in the bitmap.
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // A pen 2 wide reaches 1 pixel to either side of its line, so the inset of 1 keeps the
        // whole frame inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

} // namespace kelvanor
