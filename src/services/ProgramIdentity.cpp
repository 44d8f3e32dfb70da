// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ProgramIdentity.h"

#include "core/InstallLayout.h"
#include "platform/WindowProperties.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <cstdint>

namespace kelvanor {

namespace {

QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A window of the program's own (a plain widget at the top): a frame when it
// stands alone, a dialog when it belongs to another window or is a side
// window. Dialogs and message boxes have Qt's own interface.
class AccessibleWindow : public QAccessibleWidget {
public:
    explicit AccessibleWindow(QWidget* window)
        : QAccessibleWidget(window,
                            IsSideWindow(window) ? QAccessible::Dialog : QAccessible::Window) {}

private:
    static bool IsSideWindow(const QWidget* window) {
        const Qt::WindowType type = window->windowType();
        return window->parentWidget() != nullptr || type == Qt::Dialog || type == Qt::Tool;
    }
};

class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(LinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {
        addControllingSignal(QStringLiteral("activated()"));
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<const LinkLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && widget()->isEnabled()) {
            static_cast<LinkLabel*>(widget())->Activate();
        }
    }
};

QAccessibleInterface* ProgramAccessibility(const QString& className, QObject* object) {
    if (!object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String(LinkLabel::staticMetaObject.className())) {
        return new AccessibleLink(static_cast<LinkLabel*>(widget));
    }
    // Asked first for the most derived class: a window class of the program,
    // not Qt's dialogs.
    if (widget->isWindow() && qobject_cast<QDialog*>(widget) == nullptr &&
        className == QLatin1String(widget->metaObject()->className()) &&
        className.startsWith(QLatin1String("kelvanor::"))) {
        return new AccessibleWindow(widget);
    }
    return nullptr;
}

// Names the menu entry on each window of the program as it is shown, before
// the display maps it: Qt tells an X11 display the window's class alone,
// which not every dock matches with a menu entry. Other displays (Wayland,
// offscreen) are told by Qt itself, or have no docks.
class DesktopFileNamer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow()) {
            NameDesktopFile(static_cast<QWidget*>(object));
        }
        return false;
    }

private:
    static void NameDesktopFile(QWidget* window) {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr) {
            return;
        }
        platform::NameDesktopFileOfWindow(x11->connection(),
                                          static_cast<std::uint32_t>(window->winId()),
                                          layout::kDesktopFileName);
    }
};

} // namespace

void SetUpProgramIdentity() {
    QCoreApplication::setApplicationName(FromView(layout::kApplicationName));
    QGuiApplication::setDesktopFileName(FromView(layout::kDesktopFileName));
    static const bool installed = (QAccessible::installFactory(ProgramAccessibility), true);
    (void)installed;
    static QPointer<DesktopFileNamer> namer;
    if (qApp != nullptr && namer == nullptr) {
        namer = new DesktopFileNamer(qApp);
        qApp->installEventFilter(namer);
    }
}

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit activated();
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace kelvanor
