// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

namespace kelvanor {

// How the desktop and its tools know the programs of the system: every window
// carries the menu entry's desktop file name (kelvanor; on an X11 display also
// as the window properties that docks read) and the application's
// name (ZR Kelvanor: the windows' class, which the entry's StartupWMClass
// names, and the name screen readers say). Screen readers see a program's
// main window as a frame and its side windows as dialogs, each named by its
// title. Called by every program with windows before it makes the first one.
void SetUpProgramIdentity();

// A text that opens something when clicked, such as the main window's web
// label: the pointer is a hand over it, and accessibility tools see a link,
// named by its text, whose press action opens it too.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent);

    // Does what a click does.
    void Activate() { emit activated(); }

Q_SIGNALS:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace kelvanor
