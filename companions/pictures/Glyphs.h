// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QRectF>
#include <QRgb>

class QPainter;

// The motifs of the pictures. Each draws itself centred into `area`, in the
// one palette below, so every picture of the set has the same hand.
namespace kelvanor::pictures {

namespace palette {
constexpr QRgb kNavy = 0xff000080;
constexpr QRgb kTeal = 0xff008080;
constexpr QRgb kDarkRed = 0xff800000;
constexpr QRgb kYellow = 0xffffff00;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kLight = 0xffdfdfdf; // lit edge of a bevel
constexpr QRgb kFace = 0xffc0c0c0;  // button face
constexpr QRgb kShade = 0xff808080; // shaded edge of a bevel
constexpr QRgb kSky = 0xff1084d0;   // light end of the title band
} // namespace palette

// The one typeface of the pictures: DejaVu Sans (any sans serif where it is
// missing), bold, `pixelSize` pixels high.
QFont PictureFont(int pixelSize);

// Main window.
void SpaceGlyph(QPainter& p, const QRectF& area);     // pie chart and hard disk
void ScandiskGlyph(QPainter& p, const QRectF& area);  // hard disk with a check mark
void DefragGlyph(QPainter& p, const QRectF& area);    // hard disk under rows of blocks
void HelpGlyph(QPainter& p, const QRectF& area);      // "?" in a circle
void ExitGlyph(QPainter& p, const QRectF& area);      // open door with an arrow
void UninstallGlyph(QPainter& p, const QRectF& area); // program box with a red cross
void ScanGlyph(QPainter& p, const QRectF& area);      // magnifier over a hard disk (tall)
void SafeAreaGlyph(QPainter& p, const QRectF& area);  // safe with a floppy disk

// Results window.
void SaveCleanGlyph(QPainter& p, const QRectF& area); // floppy into a safe, broom
void CleanAllGlyph(QPainter& p, const QRectF& area);  // broom sweeping files
void RemoveGlyph(QPainter& p, const QRectF& area);    // list with a minus
void DeleteGlyph(QPainter& p, const QRectF& area);    // document with a red X
void PrintGlyph(QPainter& p, const QRectF& area);     // printer

// Drive kinds.
void RemovableGlyph(QPainter& p, const QRectF& area); // floppy disk
void HardDiskGlyph(QPainter& p, const QRectF& area);  // hard disk
void CdRomGlyph(QPainter& p, const QRectF& area);     // compact disc

// Program icon and splash.
void IconGlyph(QPainter& p, const QRectF& area);   // floppy, broom and sparkle
void SplashGlyph(QPainter& p, const QRectF& area); // title band with icon and name

} // namespace kelvanor::pictures
