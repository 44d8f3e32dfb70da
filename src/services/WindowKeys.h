// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace kelvanor {

// The buttons of a window that its keys press. Each is a push button or a
// picture button of the window; none may be left out.
struct WindowKeys {
    // What Escape presses: the window's Exit or OK.
    QWidget* exit = nullptr;
    // Escape closes the window where it has no such button.
    bool escapeCloses = false;
    // What F1 presses: the window's help picture or "?" button.
    QWidget* help = nullptr;
};

// The keys every window of the program answers, whatever control has the
// focus (one that takes the key itself, as a list its arrows, keeps it):
//  - Enter (Return, or Enter of the keypad) presses the caption button that
//    has the focus, as Space does; a picture button takes Enter itself;
//  - Escape presses `keys.exit` (or closes the window, `keys.escapeCloses`);
//  - F1 presses `keys.help`.
// A button that is hidden or disabled is not pressed.
void SetUpWindowKeys(QWidget* window, WindowKeys keys = {});

} // namespace kelvanor
