// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace kelvanor::test {

// A window's control, found by the object name the window gives it, as
// accessibility tools and the black-box tests find it. A window without it
// ends the test program.
template <typename Control> Control* ControlOf(const QObject* window, const char* name) {
    Control* control = window->findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr) {
        qFatal("no control %s of the expected type", name);
    }
    return control;
}

} // namespace kelvanor::test
