/*
 * Works out where a title and its banner go on an image, without drawing. layout_title breaks the
 * text with split_title, turns each line into outlines, centres it by its ink size and wraps a
 * banner around the result; the two TitleLayout methods then turn those fractional positions into
 * whole pixels.
 */
#include "title_layout.h"

#include <QFontMetricsF>

#include <algorithm>

namespace {

constexpr int split_length = 8;
constexpr qreal line_gap = 40;
constexpr qreal side_margin = 30;
constexpr qreal top_margin = 15;
constexpr qreal bottom_margin = 35;

} // namespace

QStringList split_title(const QString& title) {
    const QList<uint> code_points = title.toUcs4();
    if (code_points.size() <= split_length)
        return {title};
    // The cut is made by code point, so a surrogate pair stays whole; 9 code points give 4 and 5.
    const qsizetype half = code_points.size() / 2;
    const auto text_of = [](const QList<uint>& points) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
    };
    return {text_of(code_points.first(half)), text_of(code_points.sliced(half))};
}

QRect TitleLayout::banner_pixels() const {
    return QRect(QPoint(qRound(banner.left()), qRound(banner.top())),
                 QPoint(qRound(banner.right()), qRound(banner.bottom())));
}

QRect TitleLayout::covered_pixels() const {
    QRect covered = banner_pixels();
    for (const TitleLine& line : lines) {
        // Blank text has no ink to add; elsewhere one extra pixel a side leaves room for
        // antialiased edges.
        if (!line.ink.isEmpty())
            covered |= line.ink.translated(line.x, line.y).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    return covered;
}

TitleLayout layout_title(const QString& title, const QFont& font, QSize image) {
    const qreal width = image.width();
    const qreal height = image.height();
    const qreal ascent = QFontMetricsF(font).ascent();
    const QStringList texts = split_title(title);

    TitleLayout layout;
    qreal widest = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        TitleLine line;
        line.text = texts[i];
        // The baseline sits one ascent down, which puts y = 0 on the ascender line.
        line.glyphs.addText(QPointF(0, ascent), font, line.text);
        line.ink = line.glyphs.boundingRect();
        const qreal offset = texts.size() == 1 ? 0 : (i == 0 ? -line_gap : line_gap);
        line.x = (width - line.ink.width()) / 2;
        line.y = (height - line.ink.height()) / 2 + offset;
        widest = std::max(widest, line.ink.width());
        layout.lines.push_back(std::move(line));
    }
    const TitleLine& first = layout.lines.front();
    const TitleLine& last = layout.lines.back();
    // With an 800 x 600 image and one line of ink 200 x 50, y is 275 and the banner runs from 270
    // to 530 across and 260 to 360 down.
    const qreal left = (width - widest) / 2 - side_margin;
    const qreal right = (width + widest) / 2 + side_margin;
    const qreal top = first.y - top_margin;
    const qreal bottom = last.y + last.ink.height() + bottom_margin;
    layout.banner = QRectF(QPointF(left, top), QPointF(right, bottom));
    return layout;
}
