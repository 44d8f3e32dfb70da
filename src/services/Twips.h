// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

class QFont;
class QWidget;

namespace kelvanor {

// Window layouts are given in twips. With the window font of 8.25 points at
// 96 dots per inch, 15 twips make a pixel; a larger window font, or a screen
// that draws fonts with more dots per inch (the desktop's text scaling), makes
// the twips larger in the same proportion, so every window and control grows
// with the text it holds, as forms did with large fonts.
double PixelsPerTwip();
// The same for a given font at a given resolution (dots per inch for fonts).
double PixelsPerTwip(const QFont& font, double dotsPerInch);

// How many times larger than their layouts the windows are drawn (1 with the
// window font of 8.25 points at 96 dpi): pictures and fixed pixel sizes grow
// by it.
double WindowScale();

// A length in twips as whole pixels.
int Twips(int twips);

QRect TwipsRect(int left, int top, int width, int height);

// A font size of the layouts (in points, for the window font of 8.25 points)
// for the window font in use: the titles grow with the text.
double ScaledPoints(double points);

// Places a control at a place and size given in twips inside its parent.
void PlaceTwips(QWidget* control, int left, int top, int width, int height);

} // namespace kelvanor
