// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

class QWidget;

namespace kelvanor {

// Window layouts are given in twips: 15 twips make a pixel at 96 dpi.
constexpr int Twips(int twips) {
    return (twips + 7) / 15;
}

constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

// Places a control at a place and size given in twips inside its parent.
void PlaceTwips(QWidget* control, int left, int top, int width, int height);

} // namespace kelvanor
