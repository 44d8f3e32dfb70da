// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pictures.h"

#include "Glyphs.h"

#include <QBuffer>
#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>
#include <vector>

namespace kelvanor::pictures {

using namespace palette;

namespace {

constexpr QSize kMain{48, 48};
constexpr QSize kSmall{35, 34};
constexpr QSize kResults{73, 73};
constexpr QSize kDrive{64, 64};

// Released and pressed pictures of each button, then the drive kinds, the
// program icon and the splash.
const Picture kPictures[] = {
    // Main window.
    {"BUT73.BMP", kMain, SpaceGlyph, "", Face::Released},
    {"BUT74.BMP", kMain, SpaceGlyph, "", Face::Pressed},
    {"BUT71.BMP", kMain, ScandiskGlyph, "", Face::Released},
    {"BUT72.BMP", kMain, ScandiskGlyph, "", Face::Pressed},
    {"BUT69.BMP", kMain, DefragGlyph, "", Face::Released},
    {"BUT70.BMP", kMain, DefragGlyph, "", Face::Pressed},
    {"BUT63.BMP", kSmall, HelpGlyph, "", Face::Released},
    {"BUT64.BMP", kSmall, HelpGlyph, "", Face::Pressed},
    {"BUT59.BMP", {48, 32}, ExitGlyph, "", Face::Released},
    {"BUT60.BMP", {48, 32}, ExitGlyph, "", Face::Pressed},
    {"BUT61.BMP", kMain, UninstallGlyph, "", Face::Released},
    {"BUT62.BMP", kMain, UninstallGlyph, "", Face::Pressed},
    {"BUT83.BMP", {48, 96}, ScanGlyph, "Scan", Face::Released},
    {"BUT84.BMP", {48, 96}, ScanGlyph, "Scan", Face::Pressed},
    {"BUT102.BMP", kMain, SafeAreaGlyph, "", Face::Released},
    {"BUT103.BMP", kMain, SafeAreaGlyph, "", Face::Pressed},
    // Results window.
    {"BUT96.BMP", kResults, SaveCleanGlyph, "Save+Clean", Face::Released},
    {"BUT97.BMP", kResults, SaveCleanGlyph, "Save+Clean", Face::Pressed},
    {"BUT98.BMP", kResults, CleanAllGlyph, "Clean all", Face::Released},
    {"BUT99.BMP", kResults, CleanAllGlyph, "Clean all", Face::Pressed},
    {"BUT92.BMP", kResults, RemoveGlyph, "Remove", Face::Released},
    {"BUT93.BMP", kResults, RemoveGlyph, "Remove", Face::Pressed},
    {"BUT94.BMP", kResults, DeleteGlyph, "Delete", Face::Released},
    {"BUT95.BMP", kResults, DeleteGlyph, "Delete", Face::Pressed},
    {"BUT90.BMP", kResults, PrintGlyph, "Print", Face::Released},
    {"BUT91.BMP", kResults, PrintGlyph, "Print", Face::Pressed},
    {"BUT100.BMP", kSmall, ExitGlyph, "", Face::Released},
    {"BUT101.BMP", kSmall, ExitGlyph, "", Face::Pressed},
    // Drive space viewer.
    {"HREMO.BMP", kDrive, RemovableGlyph, "", Face::Plain},
    {"HDISK.BMP", kDrive, HardDiskGlyph, "", Face::Plain},
    {"HCDRO.BMP", kDrive, CdRomGlyph, "", Face::Plain},
    // Program icon and splash.
    // The icon in every size of the desktop's icon theme (hicolor).
    {"kelvanor.png", {128, 128}, IconGlyph, "", Face::Clear},
    {"kelvanor-16.png", {16, 16}, IconGlyph, "", Face::Clear},
    {"kelvanor-22.png", {22, 22}, IconGlyph, "", Face::Clear},
    {"kelvanor-24.png", {24, 24}, IconGlyph, "", Face::Clear},
    {"kelvanor-32.png", {32, 32}, IconGlyph, "", Face::Clear},
    {"kelvanor-48.png", {48, 48}, IconGlyph, "", Face::Clear},
    {"kelvanor-64.png", {64, 64}, IconGlyph, "", Face::Clear},
    {"kelvanor-256.png", {256, 256}, IconGlyph, "", Face::Clear},
    {"SPLASH.BMP", {296, 97}, SplashGlyph, "", Face::Plain},
};

bool IsButton(Face face) {
    return face == Face::Released || face == Face::Pressed;
}

constexpr int kBevel = 2;   // two lines of light and shade
constexpr int kPadding = 2; // between the bevel and the motif

// Caption text size shared by all pictures of one width, so a row of buttons
// reads alike: the largest size, up to 11 pixels, at which every caption of
// that width fits inside the bevel.
int CaptionPixels(int width) {
    const int room = width - 2 * (kBevel + kPadding);
    for (int pixels = 11; pixels > 7; --pixels) {
        const QFontMetrics metrics(PictureFont(pixels));
        const bool fits =
            std::all_of(std::begin(kPictures), std::end(kPictures), [&](const Picture& picture) {
                return picture.size.width() != width ||
                       metrics.horizontalAdvance(QString::fromLatin1(picture.caption)) <= room;
            });
        if (fits) {
            return pixels;
        }
    }
    return 7;
}

// The Windows 95 button edge: a raised button is lit at the top left and
// shaded at the bottom right, outer line white/black, inner line light/gray;
// a pressed button swaps light and shade, so it looks sunken.
void DrawBevel(QPainter& p, QSize size, bool pressed) {
    const QRgb lit[kBevel] = {kWhite, kLight};
    const QRgb shaded[kBevel] = {kBlack, kShade};
    const int w = size.width();
    const int h = size.height();
    for (int i = 0; i < kBevel; ++i) {
        const QColor topLeft(pressed ? shaded[i] : lit[i]);
        const QColor bottomRight(pressed ? lit[i] : shaded[i]);
        p.fillRect(i, i, w - 2 * i, 1, topLeft);
        p.fillRect(i, i, 1, h - 2 * i, topLeft);
        p.fillRect(i, h - 1 - i, w - 2 * i, 1, bottomRight);
        p.fillRect(w - 1 - i, i + 1, 1, h - 2 * i - 1, bottomRight);
    }
}

} // namespace

std::span<const Picture> PictureTable() {
    return kPictures;
}

QImage DrawPicture(const Picture& picture) {
    const bool pressed = picture.face == Face::Pressed;
    const bool clear = picture.face == Face::Clear;
    QImage image(picture.size, clear ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // A pressed face is a shade darker than the released one.
    image.fill(clear ? QColor(Qt::transparent) : QColor(kFace).darker(pressed ? 108 : 100));

    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QRectF content(QPointF(0, 0), QSizeF(picture.size));
    if (IsButton(picture.face)) {
        DrawBevel(p, picture.size, pressed);
        const int inset = kBevel + kPadding;
        content.adjust(inset, inset, -inset, -inset);
    }
    // Pressing moves the motif and caption one pixel down and to the right.
    if (pressed) {
        content.translate(1, 1);
    }
    const QString caption = QString::fromLatin1(picture.caption);
    if (!caption.isEmpty()) {
        p.setFont(PictureFont(CaptionPixels(picture.size.width())));
        const double height = QFontMetrics(p.font()).height();
        const QRectF line(content.left(), content.bottom() - height, content.width(), height);
        p.setPen(QColor(kBlack));
        p.drawText(line, Qt::AlignCenter, caption);
        content.setBottom(line.top() - 1);
    }
    picture.glyph(p, content);
    return image;
}

QString WritePictures(const QString& directory) {
    if (!QDir().mkpath(directory)) {
        return QStringLiteral("cannot create the directory %1").arg(directory);
    }
    const QDir dir(directory);
    for (const Picture& picture : kPictures) {
        const QString name = QString::fromLatin1(picture.fileName);
        const bool bmp = name.endsWith(QLatin1String(".BMP"));
        QImage image = DrawPicture(picture);
        // Bitmaps carry no alpha: 24 bits per pixel.
        if (bmp) {
            image = image.convertToFormat(QImage::Format_RGB32);
        }
        // Written beside and renamed into place: whatever stood at the name
        // (a FIFO would hold an open for writing for ever) is replaced, never
        // opened.
        QSaveFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, bmp ? "BMP" : "PNG") ||
            !file.commit()) {
            return QStringLiteral("cannot write %1").arg(dir.filePath(name));
        }
    }
    QSaveFile icon(dir.filePath(QStringLiteral("kelvanor.svg")));
    if (!icon.open(QIODevice::WriteOnly) || icon.write(DrawScalableIcon()) < 0 || !icon.commit()) {
        return QStringLiteral("cannot write %1").arg(icon.fileName());
    }
    return {};
}

QByteArray DrawScalableIcon() {
    constexpr int kSide = 128;
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    generator.setSize(QSize(kSide, kSide));
    generator.setViewBox(QRect(0, 0, kSide, kSide));
    generator.setTitle(QStringLiteral("ZR Kelvanor"));
    {
        QPainter p(&generator);
        p.setRenderHints(QPainter::Antialiasing);
        IconGlyph(p, QRectF(0, 0, kSide, kSide));
    }
    return svg.data();
}

QImage DrawContactSheet(int scale) {
    constexpr int kGap = 16;
    constexpr int kLabel = 16;
    constexpr int kMaxWidth = 1200;
    // Lay the pictures out in rows, left to right.
    std::vector<QRect> cells;
    QPoint at(kGap, kGap);
    int rowHeight = 0;
    int width = 0;
    for (const Picture& picture : kPictures) {
        const QSize size = picture.size * scale;
        const int cellWidth = std::max(size.width(), 112);
        if (at.x() + cellWidth + kGap > kMaxWidth && at.x() > kGap) {
            at = QPoint(kGap, at.y() + rowHeight + kLabel + kGap);
            rowHeight = 0;
        }
        cells.emplace_back(at, size);
        at.rx() += cellWidth + kGap;
        rowHeight = std::max(rowHeight, size.height());
        width = std::max(width, at.x());
    }
    QImage sheet(width, at.y() + rowHeight + kLabel + kGap, QImage::Format_RGB32);
    sheet.fill(QColor(kTeal)); // the desktop behind the windows
    QPainter p(&sheet);
    p.setFont(PictureFont(11));
    p.setPen(QColor(kWhite));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const QRect& cell = cells[i];
        p.drawImage(cell.topLeft(),
                    DrawPicture(kPictures[i])
                        .scaled(cell.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
        p.drawText(QRect(cell.left(), cell.bottom() + 2, std::max(cell.width(), 112), kLabel),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kPictures[i].fileName));
    }
    return sheet;
}

} // namespace kelvanor::pictures
