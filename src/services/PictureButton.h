// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <QLabel>
#include <string>

namespace kelvanor {

// A picture that acts as a button: it shows its released bitmap at rest and
// its pressed bitmap while a mouse button, or Space or Enter while it has the
// focus, is held on it, and clicks when that is released (the mouse over it).
// Both bitmaps are read from their files at every press and release; a file
// that cannot be read leaves the picture as it was. It takes the focus with
// Tab, draws the focus frame of the style, and is a push button named by its
// accessible name to accessibility tools, which can press it.
class PictureButton : public QLabel {
    Q_OBJECT
public:
    PictureButton(const platform::Host& host, const char* objectName, QWidget* parent);

    // Names the two bitmap files (drive-letter paths) without loading them.
    void SetBitmaps(std::string released, std::string pressed);
    // Loads one bitmap file into the picture; false (picture unchanged) when it
    // cannot be read.
    bool LoadBitmap(const std::string& path);
    void ShowReleased() { LoadBitmap(released_); }
    void ShowPressed() { LoadBitmap(pressed_); }

    // Clicks as a release over the picture does (an accessibility tool's press).
    void Click();

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const platform::Host& host_;
    std::string released_;
    std::string pressed_;
    int heldKey_ = 0; // the key that holds the picture pressed, 0 for none
};

} // namespace kelvanor
