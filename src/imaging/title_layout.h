#pragma once

#include <QFont>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// Where the title's lines and its banner go on an image. A line is placed by its layout origin,
// the left end of the font's ascender line; its ink box is the exact outline bounds relative to
// that origin (not rounded font metrics), so "top" is the room between the ascender line and the
// highest glyph.

// More than 8 code points: two lines, the first holding n / 2 of them; else one line.
QStringList split_title(const QString& title);

struct TitleLine {
    QString text;
    QPainterPath glyphs; // the outlines, with the layout origin at (0, 0)
    QRectF ink;          // the ink box relative to the layout origin; empty for blank text
    qreal x = 0;         // the layout origin on the image
    qreal y = 0;
};

struct TitleLayout {
    std::vector<TitleLine> lines;
    QRectF banner; // left, top, right, bottom as computed; both edges belong to the banner

    // The banner's pixels: each edge rounded to the nearest pixel, both included.
    QRect banner_pixels() const;
    // Every pixel the banner or a glyph may touch, before clipping to the image.
    QRect covered_pixels() const;
};

// Each line centred on its own ink width; the ink box's height h centres it vertically, moved up
// (first of two) or down (second) by 40 px. The banner spans the widest line plus 30 px a side,
// from 15 px above the first line's origin to 35 px below the last line's origin plus its h.
TitleLayout layout_title(const QString& title, const QFont& font, QSize image);
