#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

class QPainter;

// One log row shaped for painting: its glyph runs, placed from the row's baseline.
class ShapedRow {
public:
    // Text shaped in one go, `x` from the row's start.
    struct Piece {
        qreal x = 0;
        qreal ascent = 0;
        QList<QGlyphRun> runs;
    };

    qreal width() const { return m_width; }
    qreal height() const { return m_ascent + m_descent; }
    // Draws the row with `top_left` as the top left corner of its text.
    void draw(QPainter& painter, QPointF top_left) const;

private:
    friend class LogRowShaper;
    QList<Piece> m_pieces;
    qreal m_width = 0;
    qreal m_ascent = 0;
    qreal m_descent = 0;
};

// Shapes log rows in one font. Qt 6.4 decodes a colour emoji's picture again each time a text
// holding it is shaped, which made an emoji row cost three plain ones to shape; nearly every log
// row holds one. So a left-to-right row is shaped in pieces: each symbol (emoji, ✅, ⚠️ …) once for
// the shaper's life, the text between them as it comes. A row whose order is not plain left to
// right (right-to-left script, explicit direction marks) or that holds a tab is shaped whole.
// A symbol therefore looks the same wherever it stands, where laid out with the whole row Qt could
// draw one that Japanese fonts also have (⚠) in the font of the Japanese text beside it.
class LogRowShaper {
public:
    explicit LogRowShaper(const QFont& font = QFont());
    void set_font(const QFont& font);
    ShapedRow shape(const QString& line);

private:
    const ShapedRow& symbol(const QString& cluster);

    QFont m_font;
    QHash<QString, ShapedRow> m_symbols;
};
