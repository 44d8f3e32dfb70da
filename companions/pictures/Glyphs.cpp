// SPDX-License-Identifier: GPL-3.0-or-later
#include "Glyphs.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace kelvanor::pictures {

using namespace palette;

QFont PictureFont(int pixelSize) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

namespace {

// Motifs are drawn on a square of 40 units; the tall Scan motif on 40 x 64.
constexpr double kUnits = 40.0;

double Scale(const QPainter& p) {
    return std::sqrt(std::abs(p.worldTransform().determinant()));
}

// Width in pixels of the black outline at a given scale: one pixel up to
// 1.5 times, then as many pixels as the scale rounds to.
int InkPixels(double scale) {
    return std::max(1, static_cast<int>(std::lround(scale - 0.01)));
}

// Maps a design box of `design` units into the middle of `area`. Scales of one
// and more are rounded down to quarters, so that shapes keep whole-pixel sizes;
// with an odd outline width the box starts on a pixel centre, where the
// outline of a shape at whole units (and its curves) then lies.
class UnitBox {
public:
    UnitBox(QPainter& p, const QRectF& area, QSizeF design = {kUnits, kUnits}) : p_(p) {
        p_.save();
        double scale = std::min(area.width() / design.width(), area.height() / design.height());
        if (scale >= 1.0) {
            scale = std::floor(scale * 4.0) / 4.0;
        }
        double x = area.x() + std::round((area.width() - design.width() * scale) / 2.0);
        double y = area.y() + std::round((area.height() - design.height() * scale) / 2.0);
        if (InkPixels(scale) % 2 == 1) {
            x += 0.5;
            y += 0.5;
        }
        p_.translate(x, y);
        p_.scale(scale, scale);
    }
    ~UnitBox() { p_.restore(); }
    UnitBox(const UnitBox&) = delete;
    UnitBox& operator=(const UnitBox&) = delete;

private:
    QPainter& p_;
};

QPen Ink(const QPainter& p, QRgb color = kBlack) {
    QPen pen{QColor(color), static_cast<qreal>(InkPixels(Scale(p)))};
    pen.setCosmetic(true);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// The outline width in design units.
double InkUnits(const QPainter& p) {
    return InkPixels(Scale(p)) / Scale(p);
}

// Moves a design point to where the outline lands on whole pixels, so that
// straight edges come out crisp at every scale.
QPointF Snap(const QPainter& p, QPointF point) {
    const QTransform& t = p.worldTransform();
    if (t.type() > QTransform::TxScale) {
        return point; // turned parts (the broom) have no straight pixel edges
    }
    const double half = InkPixels(Scale(p)) % 2 == 1 ? 0.5 : 0.0;
    // Halves always round up, also when a pressed picture moves the motif by
    // one pixel, so both looks keep the same shape.
    const auto onPixel = [half](double v) { return std::floor(v - half + 0.5 + 1e-6) + half; };
    const QPointF d = t.map(point);
    return t.inverted().map(QPointF(onPixel(d.x()), onPixel(d.y())));
}

QPainterPath Polygon(const QPainter& p, std::initializer_list<QPointF> points) {
    QPolygonF polygon;
    for (const QPointF& point : points) {
        polygon << Snap(p, point);
    }
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

QPainterPath Box(const QPainter& p, double x, double y, double w, double h) {
    QPainterPath path;
    path.addRect(QRectF(Snap(p, {x, y}), Snap(p, {x + w, y + h})));
    return path;
}

QPainterPath Ellipse(QPointF centre, double rx, double ry) {
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    return path;
}

// Fills a shape and draws its black outline.
void Fill(QPainter& p, const QPainterPath& path, QRgb fill) {
    p.setPen(Ink(p));
    p.setBrush(QColor(fill));
    p.drawPath(path);
}

// A thick coloured stroke with a black rim (check marks, crosses, bars).
void Stroke(QPainter& p, const QPainterPath& path, QRgb color, double width,
            Qt::PenCapStyle cap = Qt::SquareCap) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(kBlack), width + 2.0 * InkUnits(p), Qt::SolidLine, cap, Qt::MiterJoin));
    p.drawPath(path);
    p.setPen(QPen(QColor(color), width, Qt::SolidLine, cap, Qt::MiterJoin));
    p.drawPath(path);
}

// A plain line in the outline colour or another.
void Line(QPainter& p, QPointF from, QPointF to, QRgb color = kBlack) {
    p.setPen(Ink(p, color));
    p.drawLine(Snap(p, from), Snap(p, to));
}

// ---- Parts shared by several motifs -------------------------------------

// A hard disk unit seen from the front and a little above: lit top, front
// with a drive slot and a yellow light, shaded right side.
void DrawHardDisk(QPainter& p, const QRectF& r) {
    const double x0 = r.left();
    const double x1 = r.right();
    const double y0 = r.top();
    const double y1 = r.bottom();
    const double d = std::round(r.height() * 0.3);
    Fill(p, Polygon(p, {{x0 + d, y0}, {x1, y0}, {x1 - d, y0 + d}, {x0, y0 + d}}), kWhite);
    Fill(p, Polygon(p, {{x1 - d, y0 + d}, {x1, y0}, {x1, y1 - d}, {x1 - d, y1}}), kShade);
    Fill(p, Box(p, x0, y0 + d, x1 - d - x0, y1 - y0 - d), kLight);
    const double front = y1 - y0 - d;
    const double mid = std::round(y0 + d + front / 2.0);
    Fill(p, Box(p, x0 + 3, mid - 1, (x1 - d - x0) * 0.55, 2), kNavy);
    Fill(p, Box(p, x1 - d - 6, mid - 1, 3, 2), kYellow);
}

// A 3.5-inch floppy disk: navy shell with a cut corner, metal shutter at the
// top and a white label below.
void DrawFloppy(QPainter& p, const QRectF& r) {
    const double x0 = r.left();
    const double y0 = r.top();
    const double w = r.width();
    const double h = r.height();
    const double cut = std::round(w * 0.12);
    Fill(p,
         Polygon(
             p, {{x0, y0}, {x0 + w - cut, y0}, {x0 + w, y0 + cut}, {x0 + w, y0 + h}, {x0, y0 + h}}),
         kNavy);
    const double sx = std::round(x0 + w * 0.22);
    const double sw = std::round(w * 0.56);
    const double sh = std::round(h * 0.36);
    Fill(p, Box(p, sx, y0, sw, sh), kFace);
    Fill(p,
         Box(p, sx + std::round(sw * 0.6), y0 + std::round(sh * 0.2), std::round(sw * 0.22),
             std::round(sh * 0.6)),
         kNavy);
    const double lx = std::round(x0 + w * 0.12);
    const double ly = std::round(y0 + h * 0.5);
    Fill(p, Box(p, lx, ly, w - 2 * (lx - x0), y0 + h - ly), kWhite);
    for (double y = ly + std::round(h * 0.16); y < y0 + h - 1; y += std::round(h * 0.16)) {
        Line(p, {lx + 2, y}, {x0 + w - (lx - x0) - 2, y}, kTeal);
    }
}

// A sheet of paper with a folded corner, with lines of text when `lines`.
void DrawDocument(QPainter& p, const QRectF& r, bool lines) {
    const double x0 = r.left();
    const double y0 = r.top();
    const double x1 = r.right();
    const double y1 = r.bottom();
    const double fold = std::round(r.width() * 0.3);
    Fill(p, Polygon(p, {{x0, y0}, {x1 - fold, y0}, {x1, y0 + fold}, {x1, y1}, {x0, y1}}), kWhite);
    Fill(p, Polygon(p, {{x1 - fold, y0}, {x1 - fold, y0 + fold}, {x1, y0 + fold}}), kLight);
    if (!lines) {
        return;
    }
    const double step = std::max(2.0, std::round(r.height() / 8.0));
    for (double y = y0 + fold + step; y < y1 - 1; y += step) {
        Line(p, {x0 + 3, y}, {x1 - 3, y}, kNavy);
    }
}

// A bold X in dark red.
void DrawCross(QPainter& p, QPointF c, double half) {
    QPainterPath path;
    path.moveTo(c.x() - half, c.y() - half);
    path.lineTo(c.x() + half, c.y() + half);
    path.moveTo(c.x() + half, c.y() - half);
    path.lineTo(c.x() - half, c.y() + half);
    Stroke(p, path, kDarkRed, half * 0.6, Qt::FlatCap);
}

// A four-pointed yellow sparkle.
void DrawSparkle(QPainter& p, QPointF c, double r) {
    const double k = r * 0.3;
    Fill(p,
         Polygon(p, {{c.x(), c.y() - r},
                     {c.x() + k, c.y() - k},
                     {c.x() + r, c.y()},
                     {c.x() + k, c.y() + k},
                     {c.x(), c.y() + r},
                     {c.x() - k, c.y() + k},
                     {c.x() - r, c.y()},
                     {c.x() - k, c.y() - k}}),
         kYellow);
}

// A broom whose handle ends at `top` and whose bristles end at `tip`; `width`
// is the width of the bristles at their ends.
void DrawBroom(QPainter& p, QPointF top, QPointF tip, double width) {
    const QPointF along = top - tip;
    const double length = std::hypot(along.x(), along.y());
    p.save();
    p.translate(tip);
    // Turn the broom so that its handle, drawn upwards, points at `top`.
    p.rotate(qRadiansToDegrees(std::atan2(along.x(), -along.y())));
    const double head = length * 0.34;
    const double neck = width * 0.45;
    QPainterPath handle;
    handle.moveTo(0, -head);
    handle.lineTo(0, -length);
    Stroke(p, handle, kDarkRed, std::max(2.0, width * 0.18), Qt::RoundCap);
    Fill(p, Polygon(p, {{-neck, -head}, {neck, -head}, {width / 2, 0}, {-width / 2, 0}}), kYellow);
    for (double f : {-0.25, 0.0, 0.25}) {
        Line(p, {f * neck * 2, -head + 2}, {f * width, -1});
    }
    Fill(p, Box(p, -neck - 1, -head - 3, 2 * neck + 2, 3), kTeal);
    p.restore();
}

// A steel safe: dark body on two feet, lit door with hinges, a combination
// dial and a lever.
void DrawSafe(QPainter& p, const QRectF& r) {
    const double x0 = r.left();
    const double y0 = r.top();
    const double w = r.width();
    const double h = r.height();
    Fill(p, Box(p, x0 + 2, y0 + h - 3, 4, 3), kBlack);
    Fill(p, Box(p, x0 + w - 6, y0 + h - 3, 4, 3), kBlack);
    Fill(p, Box(p, x0, y0, w, h - 2), kShade);
    Fill(p, Box(p, x0 + 3, y0 + 3, w - 6, h - 8), kLight);
    const double door = h - 8;
    Fill(p, Box(p, x0 + 1, y0 + 3 + door * 0.2, 2, 4), kBlack);
    Fill(p, Box(p, x0 + 1, y0 + 3 + door * 0.8 - 4, 2, 4), kBlack);
    const double dial = std::round(std::min(w, h) * 0.26);
    const QPointF centre(std::round(x0 + 3 + (w - 6) * 0.42), std::round(y0 + 3 + door / 2.0));
    Fill(p, Ellipse(centre, dial, dial), kWhite);
    for (int i = 0; i < 8; ++i) {
        const QLineF tick = QLineF::fromPolar(dial, 45.0 * i).translated(centre);
        p.setPen(Ink(p, kNavy));
        p.drawLine(tick.pointAt(0.6), tick.p2());
    }
    Fill(p, Ellipse(centre, dial * 0.35, dial * 0.35), kNavy);
    Fill(p, Box(p, x0 + w - 8, centre.y() - 5, 3, 10), kNavy);
}

// A magnifying glass: navy rim, see-through glass with a glint, dark red
// handle going down to the right.
void DrawMagnifier(QPainter& p, QPointF c, double r) {
    QPainterPath handle;
    handle.moveTo(c + QPointF(r * 0.8, r * 0.8));
    handle.lineTo(c + QPointF(r * 1.55, r * 1.55));
    Stroke(p, handle, kDarkRed, r * 0.42, Qt::RoundCap);
    const double glass = r * 0.74;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawEllipse(c, glass, glass);
    QPainterPath rim = Ellipse(c, r, r);
    rim.addPath(Ellipse(c, glass, glass));
    Fill(p, rim, kNavy);
    p.setPen(QPen(QColor(kWhite), r * 0.14, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const double g = r * 0.48;
    p.drawArc(QRectF(c.x() - g, c.y() - g, 2 * g, 2 * g), 100 * 16, 60 * 16);
}

} // namespace

// ---- Main window --------------------------------------------------------

void SpaceGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    const QPointF centre(25, 14);
    const double r = 13;
    const QRectF pie(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    // Used space in navy; the free slice in teal, pulled out a little.
    p.setPen(Ink(p));
    p.setBrush(QColor(kNavy));
    p.drawPie(pie, 60 * 16, 270 * 16);
    p.setBrush(QColor(kTeal));
    p.drawPie(pie.translated(2, -2), -30 * 16, 90 * 16);
    DrawHardDisk(p, QRectF(1, 25, 26, 14));
}

void ScandiskGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    DrawHardDisk(p, QRectF(1, 20, 38, 18));
    QPainterPath check;
    check.moveTo(9, 13);
    check.lineTo(17, 22);
    check.lineTo(33, 3);
    Stroke(p, check, kTeal, 5);
}

void DefragGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    // Clusters in the colours of the defragmenter's map: used (navy, teal),
    // unmovable (dark red), being moved (yellow), free (white).
    static constexpr QRgb kMap[3][6] = {{kNavy, kNavy, kNavy, kTeal, kTeal, kDarkRed},
                                        {kTeal, kYellow, kNavy, kWhite, kNavy, kWhite},
                                        {kWhite, kNavy, kWhite, kWhite, kTeal, kWhite}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 6; ++col) {
            Fill(p, Box(p, 2 + 6 * col, 1 + 6 * row, 6, 6), kMap[row][col]);
        }
    }
    DrawHardDisk(p, QRectF(1, 22, 38, 17));
}

void HelpGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    Fill(p, Ellipse({20, 20}, 18.5, 18.5), kNavy);
    p.setFont(PictureFont(30));
    p.setPen(QColor(kWhite));
    p.drawText(QRectF(0, 0, 40, 41), Qt::AlignCenter, QStringLiteral("?"));
}

void ExitGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    // Doorway, the door swung open towards the viewer, and the way out.
    Fill(p, Box(p, 4, 2, 20, 36), kNavy);
    Fill(p, Polygon(p, {{4, 2}, {13, 6}, {13, 40}, {4, 38}}), kTeal);
    Fill(p, Box(p, 10, 21, 2, 3), kYellow);
    Fill(p, Polygon(p, {{16, 16}, {28, 16}, {28, 9}, {39, 20}, {28, 31}, {28, 24}, {16, 24}}),
         kDarkRed);
}

void UninstallGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    // A program box: navy front with a white label, teal lid, dark side.
    Fill(p, Polygon(p, {{2, 14}, {10, 6}, {32, 6}, {24, 14}}), kTeal);
    Fill(p, Polygon(p, {{24, 14}, {32, 6}, {32, 30}, {24, 38}}), kBlack);
    Fill(p, Box(p, 2, 14, 22, 24), kNavy);
    Fill(p, Box(p, 5, 18, 16, 6), kWhite);
    DrawCross(p, {29, 29}, 8);
}

void ScanGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area, {kUnits, 64});
    DrawHardDisk(p, QRectF(1, 38, 38, 24));
    DrawMagnifier(p, {17, 19}, 13);
}

void SafeAreaGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    DrawSafe(p, QRectF(1, 3, 30, 34));
    DrawFloppy(p, QRectF(21, 20, 18, 19));
}

// ---- Results window -----------------------------------------------------

void SaveCleanGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    DrawSafe(p, QRectF(1, 14, 24, 25));
    DrawFloppy(p, QRectF(7, 0, 13, 13));
    DrawBroom(p, {38, 2}, {31, 39}, 11);
}

void CleanAllGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    DrawDocument(p, QRectF(2, 18, 10, 13), true);
    DrawDocument(p, QRectF(7, 25, 10, 13), true);
    DrawSparkle(p, {7, 7}, 5);
    DrawSparkle(p, {18, 14}, 3);
    DrawBroom(p, {38, 1}, {21, 39}, 13);
}

void RemoveGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    // A list of five entries, the middle one selected.
    Fill(p, Box(p, 2, 2, 28, 34), kWhite);
    for (int row = 0; row < 5; ++row) {
        const double y = 7 + 6 * row;
        const bool selected = row == 2;
        if (selected) {
            Fill(p, Box(p, 2, y - 3, 28, 6), kNavy);
        }
        Fill(p, Box(p, 5, y - 1, 2, 2), selected ? kWhite : kNavy);
        Line(p, {10, y}, {26, y}, selected ? kWhite : kShade);
    }
    QPainterPath minus;
    minus.moveTo(22, 31);
    minus.lineTo(36, 31);
    Stroke(p, minus, kDarkRed, 6);
}

void DeleteGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    DrawDocument(p, QRectF(4, 1, 24, 32), true);
    DrawCross(p, {29, 29}, 8);
}

void PrintGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    DrawDocument(p, QRectF(11, 1, 18, 16), false);
    Fill(p, Polygon(p, {{6, 13}, {34, 13}, {38, 19}, {2, 19}}), kWhite);
    Fill(p, Box(p, 2, 19, 36, 13), kLight);
    Fill(p, Box(p, 31, 22, 3, 2), kYellow);
    Fill(p, Box(p, 7, 26, 26, 2), kBlack);
    Fill(p, Box(p, 9, 27, 22, 12), kWhite);
    for (double y = 30; y < 38; y += 3) {
        Line(p, {12, y}, {28, y}, kNavy);
    }
}

// ---- Drive kinds --------------------------------------------------------

void RemovableGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    DrawFloppy(p, QRectF(4, 4, 32, 32));
}

void HardDiskGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    DrawHardDisk(p, QRectF(2, 10, 36, 20));
}

void CdRomGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    const QPointF c(20, 20);
    const QRectF disc(2, 2, 36, 36);
    Fill(p, Ellipse(c, 18, 18), kLight);
    // The rainbow sheen of the data side.
    p.setPen(Qt::NoPen);
    for (const auto& [start, color] : {std::pair{20, kTeal}, std::pair{45, kWhite},
                                       std::pair{200, kTeal}, std::pair{225, kYellow}}) {
        p.setBrush(QColor(color));
        p.drawPie(disc.adjusted(1, 1, -1, -1), start * 16, 25 * 16);
    }
    Fill(p, Ellipse(c, 7, 7), kWhite);
    Fill(p, Ellipse(c, 3, 3), kFace);
    p.setPen(Ink(p));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 18, 18);
}

// ---- Program icon and splash --------------------------------------------

void IconGlyph(QPainter& p, const QRectF& area) {
    const UnitBox box(p, area);
    DrawFloppy(p, QRectF(1, 7, 29, 30));
    DrawBroom(p, {39, 1}, {27, 39}, 12);
    DrawSparkle(p, {33, 8}, 5);
    DrawSparkle(p, {6, 4}, 3);
}

void SplashGlyph(QPainter& p, const QRectF& area) {
    QLinearGradient band(area.topLeft(), area.topRight());
    band.setColorAt(0.0, QColor(kNavy));
    band.setColorAt(1.0, QColor(kSky));
    p.fillRect(area, band);
    const double margin = std::round(area.height() / 8.0);
    const double side = area.height() - 2 * margin;
    IconGlyph(p, QRectF(area.left() + margin, area.top() + margin, side, side));
    const QRectF text(area.left() + side + 2 * margin, area.top() + margin,
                      area.width() - side - 3 * margin, area.height() - 2 * margin);
    const QString name = QStringLiteral("ZR Kelvanor");
    int pixels = 30;
    while (pixels > 12 &&
           QFontMetrics(PictureFont(pixels)).horizontalAdvance(name) > text.width()) {
        --pixels;
    }
    p.setPen(QColor(kWhite));
    p.setFont(PictureFont(pixels));
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop, name);
    p.setPen(QColor(kYellow));
    p.setFont(PictureFont(14));
    p.drawText(text.adjusted(0, 0, 0, -margin / 2), Qt::AlignLeft | Qt::AlignBottom,
               QStringLiteral("v 2.0 - Disk Manager"));
}

} // namespace kelvanor::pictures
