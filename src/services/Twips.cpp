// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/Twips.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace kelvanor {

namespace {

constexpr double kTwipsPerPixel = 15.0;
constexpr double kWindowFontPoints = 8.25;
constexpr double kLayoutDotsPerInch = 96.0;
constexpr double kPointsPerInch = 72.0;

// How much larger than the layouts' font the window font is drawn.
double FontScale(const QFont& font, double dotsPerInch) {
    // A font sized in pixels has a point size of -1; its pixel size is then used as it is, without
    // the resolution.
    const double pixels = font.pointSizeF() > 0 ? font.pointSizeF() * dotsPerInch / kPointsPerInch
                                                : static_cast<double>(font.pixelSize());
    // This is 8.25 * 96 / 72 = 11 pixels, so the same font at 120 dots per inch draws at 13.75
    // pixels and gives a scale of 1.25.
    const double layoutPixels = kWindowFontPoints * kLayoutDotsPerInch / kPointsPerInch;
    return pixels > 0 ? pixels / layoutPixels : 1.0;
}

double ScreenDotsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInchY() : kLayoutDotsPerInch;
}

} // namespace

double PixelsPerTwip(const QFont& font, double dotsPerInch) {
    return FontScale(font, dotsPerInch) / kTwipsPerPixel;
}

double PixelsPerTwip() {
    return PixelsPerTwip(QApplication::font(), ScreenDotsPerInch());
}

double WindowScale() {
    return FontScale(QApplication::font(), ScreenDotsPerInch());
}

int Twips(int twips) {
    // At the layouts' own scale exactly the pixels of (twips + 7) / 15.
    const double scale = FontScale(QApplication::font(), ScreenDotsPerInch());
    // Adding 7 rounds to the nearest pixel: at scale 1, 7 twips give 0 and 8 give 1. Floor rounds
    // negative lengths down too, so -20 gives -1, where a bare cast would give 0.
    return static_cast<int>(std::floor((twips * scale + 7.0) / kTwipsPerPixel));
}

QRect TwipsRect(int left, int top, int width, int height) {
    // Each value is rounded by itself, so at scale 1 a left and a width of 5 both give 0, though
    // Twips(10) is 1.
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

double ScaledPoints(double points) {
    const QFont font = QApplication::font();
    // The resolution is left out because Qt applies it to point sizes itself. With an 11 point
    // window font, 14 points become about 18.7.
    return font.pointSizeF() > 0 ? points * font.pointSizeF() / kWindowFontPoints : points;
}

void PlaceTwips(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(TwipsRect(left, top, width, height));
}

} // namespace kelvanor
