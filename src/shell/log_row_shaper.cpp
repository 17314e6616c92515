/*
 * Turns log lines into positioned glyph runs and paints them. shape() classifies the line with
 * kind_of(), shapes its text through shaped_piece(), takes symbols from the cache behind symbol(),
 * and appends the pieces from left to right. The row's ascent and descent grow to the largest
 * among its pieces, and draw() sets them all on that one baseline. Cached symbols belong to the
 * current font, so a font change empties the cache.
 */
#include "log_row_shaper.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace {

// Symbols a model or a file could bring in are few, but nothing it writes may make memory grow.
constexpr qsizetype symbol_cache_limit = 1024;

enum class RowKind { plain, with_symbols, whole };

bool is_symbol(char32_t code_point) {
    return QChar::category(code_point) == QChar::Symbol_Other;
}

// `at` must lie inside the text. An unpaired surrogate comes back as its own value, so callers
// step over it as one unit.
char32_t code_point_at(const QString& text, qsizetype at) {
    const QChar unit = text.at(at);
    if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text.at(at + 1));
    return unit.unicode();
}

// Whether the row's visual order is its logical one, so that pieces shaped apart can be laid side
// by side, and whether it holds a symbol worth shaping apart.
RowKind kind_of(const QString& line) {
    bool symbols = false;
    for (qsizetype at = 0; at < line.size();) {
        const char32_t code_point = code_point_at(line, at);
        // U+1F600 fills two UTF-16 units, U+2705 one.
        at += code_point > 0xffff ? 2 : 1;
        // A tab's width depends on where it stands in the row, which a piece shaped alone would
        // not know.
        if (code_point == U'\t')
            return RowKind::whole;
        // One such character decides for the whole row, even after a symbol has been found.
        switch (QChar::direction(code_point)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return RowKind::whole;
        default:
            break;
        }
        symbols = symbols || is_symbol(code_point);
    }
    return symbols ? RowKind::with_symbols : RowKind::plain;
}

// Leaves `x` at 0 for shape() to set. The width is the advance, the distance to where following
// text starts.
ShapedRow::Piece shaped_piece(const QString& text, const QFont& font, qreal* width, qreal* ascent,
                              qreal* descent) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    *width = line.horizontalAdvance();
    *ascent = line.ascent();
    *descent = line.descent();
    return ShapedRow::Piece{0, line.ascent(), layout.glyphRuns()};
}

} // namespace

void ShapedRow::draw(QPainter& painter, QPointF top_left) const {
    // With a row ascent of 14, a piece of ascent 11 starts 3 below the row's top.
    const qreal baseline = top_left.y() + m_ascent;
    for (const Piece& piece : m_pieces) {
        // The runs stand on the piece's own baseline, `piece.ascent` below its top.
        const QPointF at(top_left.x() + piece.x, baseline - piece.ascent);
        for (const QGlyphRun& run : piece.runs)
            painter.drawGlyphRun(at, run);
    }
}

LogRowShaper::LogRowShaper(const QFont& font) : m_font(font) {}

void LogRowShaper::set_font(const QFont& font) {
    // Rows shaped earlier keep the old font's glyphs, so callers must shape them again.
    m_font = font;
    m_symbols.clear();
}

// The reference points into the cache and may end with the next insertion or clearing; shape()
// copies the piece before asking for another.
const ShapedRow& LogRowShaper::symbol(const QString& cluster) {
    auto it = m_symbols.find(cluster);
    if (it == m_symbols.end()) {
        if (m_symbols.size() >= symbol_cache_limit)
            m_symbols.clear();
        ShapedRow shaped;
        shaped.m_pieces.push_back(
            shaped_piece(cluster, m_font, &shaped.m_width, &shaped.m_ascent, &shaped.m_descent));
        it = m_symbols.insert(cluster, shaped);
    }
    return *it;
}

ShapedRow LogRowShaper::shape(const QString& line) {
    ShapedRow row;
    const auto add = [&row](ShapedRow::Piece piece, qreal width, qreal ascent, qreal descent) {
        // Taken before the width grows: pieces 30, 16 and 20 wide start at 0, 30 and 46.
        piece.x = row.m_width;
        row.m_pieces.push_back(std::move(piece));
        row.m_width += width;
        row.m_ascent = std::max(row.m_ascent, ascent);
        row.m_descent = std::max(row.m_descent, descent);
    };
    const auto add_text = [&](qsizetype from, qsizetype to) {
        // Nothing lies between two adjacent symbols, or before one that opens the line.
        if (to <= from)
            return;
        qreal width = 0, ascent = 0, descent = 0;
        ShapedRow::Piece piece =
            shaped_piece(line.sliced(from, to - from), m_font, &width, &ascent, &descent);
        add(std::move(piece), width, ascent, descent);
    };
    // An empty line ends here too, with no pieces and zero height.
    if (kind_of(line) != RowKind::with_symbols) {
        add_text(0, line.size());
        return row;
    }
    // Symbols go by whole grapheme clusters, so a symbol keeps its variation selector, skin tone
    // or joined parts.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, line);
    qsizetype text_from = 0;
    qsizetype cluster_from = 0;
    while (cluster_from < line.size()) {
        const qsizetype cluster_to = clusters.toNextBoundary();
        if (cluster_to < 0)
            break;
        // The cluster's first code point decides. For "ab✅c", text 0 to 2 is added, then the
        // symbol, and `text_from` becomes 3.
        if (is_symbol(code_point_at(line, cluster_from))) {
            add_text(text_from, cluster_from);
            const ShapedRow& shaped = symbol(line.sliced(cluster_from, cluster_to - cluster_from));
            add(shaped.m_pieces.front(), shaped.m_width, shaped.m_ascent, shaped.m_descent);
            text_from = cluster_to;
        }
        cluster_from = cluster_to;
    }
    add_text(text_from, line.size());
    return row;
}
