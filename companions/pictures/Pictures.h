// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <span>

class QPainter;

namespace kelvanor::pictures {

// How a picture is framed: the two looks of a picture button, a plain gray
// picture without a bevel, and a picture on a transparent background (icons).
enum class Face { Released, Pressed, Plain, Clear };

// Draws the motif of a picture into `area` (pixels of the finished picture).
using GlyphFn = void (*)(QPainter& painter, const QRectF& area);

// One file written by the generator.
struct Picture {
    const char* fileName; // BMP or PNG, by its extension
    QSize size;
    GlyphFn glyph;
    const char* caption; // empty: no caption
    Face face;
};

// Every picture that ships in the install directory, button pairs side by side.
std::span<const Picture> PictureTable();

// Renders one picture: its face (bevel for buttons), its glyph and its caption.
QImage DrawPicture(const Picture& picture);

// Writes every picture of the table into `directory` (created when missing),
// and the scalable icon kelvanor.svg.
// Returns an empty text on success, otherwise what went wrong.
QString WritePictures(const QString& directory);

// One image showing every picture of the table, enlarged `scale` times with
// its file name beneath, for a person to look over.
QImage DrawContactSheet(int scale);

// The program icon as SVG, drawn as the PNG icons are: the theme's scalable
// icon.
QByteArray DrawScalableIcon();

} // namespace kelvanor::pictures
