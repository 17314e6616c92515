#include "article_html.h"

#include "core/html_reading.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Blocks kept as they are, without their attributes.
const QSet<QString>& block_tags() {
    static const QSet<QString> tags{
        QStringLiteral("p"),       QStringLiteral("h1"),     QStringLiteral("h2"),
        QStringLiteral("h3"),      QStringLiteral("h4"),     QStringLiteral("h5"),
        QStringLiteral("h6"),      QStringLiteral("ul"),     QStringLiteral("ol"),
        QStringLiteral("li"),      QStringLiteral("dl"),     QStringLiteral("dt"),
        QStringLiteral("dd"),      QStringLiteral("pre"),    QStringLiteral("blockquote"),
        QStringLiteral("hr"),      QStringLiteral("div"),    QStringLiteral("section"),
        QStringLiteral("article"), QStringLiteral("figure"), QStringLiteral("figcaption"),
    };
    return tags;
}

const QSet<QString>& table_tags() {
    static const QSet<QString> tags{
        QStringLiteral("table"), QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot"),
        QStringLiteral("tr"),    QStringLiteral("th"),    QStringLiteral("td"),    QStringLiteral("caption"),
    };
    return tags;
}

// Kept inside text, without their attributes (a link keeps its address).
const QSet<QString>& inline_tags() {
    static const QSet<QString> tags{
        QStringLiteral("a"),   QStringLiteral("strong"), QStringLiteral("b"),     QStringLiteral("em"),
        QStringLiteral("i"),   QStringLiteral("u"),      QStringLiteral("s"),     QStringLiteral("del"),
        QStringLiteral("ins"), QStringLiteral("mark"),   QStringLiteral("small"), QStringLiteral("sub"),
        QStringLiteral("sup"), QStringLiteral("code"),   QStringLiteral("kbd"),   QStringLiteral("span"),
        QStringLiteral("br"),
    };
    return tags;
}

// Dropped together with everything they hold: besides what holds no text, a page's title and
// forms, which a post's body does not show.
bool dropped_with_content(const QString& name) {
    return holds_no_text_to_read(name) || name == QStringLiteral("title") || name == QStringLiteral("form");
}

bool is_void(const QString& name) {
    return name == QStringLiteral("br") || name == QStringLiteral("hr");
}

// What the preview made of an element it entered, so that leaving it closes the same.
enum class Kept {
    block,
    inline_element,
    void_element,
    transparent,
    left_out_table,
    left_out_then_space,
    left_out_then_break
};

// Builds the preview's markup from a walk over the parsed article. Text is escaped; only the
// tags above are written, so nothing reaches the view that could load or run anything, and what
// the view must lay out is bounded (below).
class PreviewMarkup {
public:
    void enter(const QString& name, const HtmlElement& element, std::vector<Kept>& kept);
    void leave(const QString& name, Kept kept);
    void text(QStringView text);
    QStringList finish();

private:
    bool in_top_paragraph() const { return m_open_blocks == 0; }
    QString& sink() { return m_open_blocks > 0 ? m_block : m_paragraph; }
    void write_inline(const QString& markup);
    void end_paragraph();

    QStringList m_blocks;     // finished top-level blocks
    QString m_block;          // the top-level block under way
    QString m_paragraph;      // top-level text under way, made a paragraph as WordPress does
    int m_pending_breaks = 0; // line ends in top-level text not yet written
    int m_open_blocks = 0;
    int m_open_inline = 0; // kept inline elements open inside the top-level paragraph
    int m_depth = 0;       // kept elements open
    int m_tables = 0;      // kept tables open
    int m_left_out_tables = 0;
    int m_cells = 0; // kept table cells so far
};

// Deeper kept elements than these, and cells past the last, are left out, their text kept. The
// view lays out a few hundred cells in a tenth of a second, each level of nested tables costs it
// about twice the time of the one outside it, and deeper nesting overflowed its stack.
constexpr int max_kept_depth = 16;
constexpr int max_table_nesting = 2;
constexpr int max_table_cells = 500;

void PreviewMarkup::enter(const QString& name, const HtmlElement& element, std::vector<Kept>& kept) {
    const bool table_part = table_tags().contains(name);
    const bool block = block_tags().contains(name) || table_part;
    const bool cell = name == QStringLiteral("td") || name == QStringLiteral("th");
    const bool flattened_table =
        table_part &&
        (m_left_out_tables > 0 || (cell && m_cells >= max_table_cells) ||
         (name == QStringLiteral("table") && (m_tables >= max_table_nesting || m_cells >= max_table_cells)));
    if (flattened_table || (block && (m_depth >= max_kept_depth || m_open_inline > 0)) ||
        (inline_tags().contains(name) && !is_void(name) && m_depth >= max_kept_depth)) {
        // Left out, but rows and cells still keep their text apart.
        if (name == QStringLiteral("tr") || name == QStringLiteral("caption")) {
            kept.push_back(Kept::left_out_then_break);
        } else if (name == QStringLiteral("table")) {
            write_inline(QStringLiteral("<br>"));
            ++m_left_out_tables;
            kept.push_back(Kept::left_out_table);
        } else if (block && (!table_part || cell)) {
            kept.push_back(Kept::left_out_then_space);
        } else {
            kept.push_back(Kept::transparent);
        }
        return;
    }
    if (block) {
        if (in_top_paragraph())
            end_paragraph();
        ++m_open_blocks;
        ++m_depth;
        if (name == QStringLiteral("table"))
            ++m_tables;
        if (cell)
            ++m_cells;
        m_block += QStringLiteral("<%1>").arg(name);
        kept.push_back(is_void(name) ? Kept::void_element : Kept::block);
        return;
    }
    if (inline_tags().contains(name)) {
        QString markup = QStringLiteral("<%1>").arg(name);
        if (name == QStringLiteral("a"))
            markup = QStringLiteral("<a href=\"%1\">")
                         .arg(element.attribute("href").value_or(QString()).toHtmlEscaped());
        write_inline(markup);
        if (is_void(name)) {
            kept.push_back(Kept::void_element);
            return;
        }
        ++m_depth;
        if (in_top_paragraph())
            ++m_open_inline;
        kept.push_back(Kept::inline_element);
        return;
    }
    if (name == QStringLiteral("img")) {
        const QString alt = element.attribute("alt").value_or(QString());
        write_inline(QStringLiteral("［🖼%1］")
                         .arg(alt.isEmpty() ? QString() : QLatin1Char(' ') + alt.toHtmlEscaped()));
    }
    kept.push_back(Kept::transparent);
}

void PreviewMarkup::leave(const QString& name, Kept kept) {
    switch (kept) {
    case Kept::block:
        sink() += QStringLiteral("</%1>").arg(name);
        [[fallthrough]];
    case Kept::void_element:
        if (!block_tags().contains(name) && !table_tags().contains(name))
            break; // a line break
        --m_depth;
        if (name == QStringLiteral("table"))
            --m_tables;
        if (--m_open_blocks == 0)
            m_blocks << std::exchange(m_block, {});
        break;
    case Kept::inline_element:
        sink() += QStringLiteral("</%1>").arg(name);
        --m_depth;
        if (in_top_paragraph())
            --m_open_inline;
        break;
    case Kept::left_out_table:
        --m_left_out_tables;
        break;
    case Kept::left_out_then_space:
        write_inline(QStringLiteral(" "));
        break;
    case Kept::left_out_then_break:
        write_inline(QStringLiteral("<br>"));
        break;
    case Kept::transparent:
        break;
    }
}

void PreviewMarkup::write_inline(const QString& markup) {
    if (in_top_paragraph()) {
        for (; m_pending_breaks > 0; --m_pending_breaks)
            m_paragraph += QStringLiteral("<br>\n");
    }
    sink() += markup;
}

void PreviewMarkup::text(QStringView text) {
    if (!in_top_paragraph()) {
        m_block += text.toString().toHtmlEscaped();
        return;
    }
    // Top-level text: a blank line ends a paragraph, a single line end is a line break. Inside a
    // kept inline element a paragraph cannot end, so a blank line is a line break there too.
    static const QRegularExpression blank_line(QStringLiteral("\\n[ \\t]*\\n\\s*"));
    const QStringList parts = text.toString().split(blank_line);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            if (m_open_inline == 0)
                end_paragraph();
            else
                ++m_pending_breaks;
        }
        const QStringList lines = parts[i].split(QLatin1Char('\n'));
        for (qsizetype j = 0; j < lines.size(); ++j) {
            if (j > 0 && !m_paragraph.isEmpty())
                ++m_pending_breaks;
            QString line = lines[j];
            if (m_paragraph.isEmpty()) {
                // A paragraph starts at its first character that is not white space.
                const qsizetype first =
                    std::find_if(line.cbegin(), line.cend(), [](QChar c) { return !c.isSpace(); }) -
                    line.cbegin();
                line.remove(0, first);
            }
            if (!line.isEmpty())
                write_inline(line.toHtmlEscaped());
        }
    }
}

void PreviewMarkup::end_paragraph() {
    m_pending_breaks = 0;
    QString paragraph = std::exchange(m_paragraph, {});
    while (!paragraph.isEmpty() && paragraph.back().isSpace())
        paragraph.chop(1);
    if (!paragraph.isEmpty())
        m_blocks << QStringLiteral("<p>%1</p>").arg(paragraph);
}

QStringList PreviewMarkup::finish() {
    end_paragraph();
    return m_blocks;
}

} // namespace

std::optional<QString> article_preview_html(const QString& title, const QString& body) {
    PreviewMarkup markup;
    std::vector<Kept> kept;
    HtmlWalk walk;
    walk.enter = [&](const HtmlElement& element, int) {
        if (dropped_with_content(element.name()))
            return false;
        markup.enter(element.name(), element, kept);
        return true;
    };
    walk.leave = [&](const HtmlElement& element, int) {
        markup.leave(element.name(), kept.back());
        kept.pop_back();
    };
    walk.text = [&](QStringView text, int) { markup.text(text); };
    if (walk_html(body, walk) == HtmlRead::too_complex)
        return std::nullopt;
    return QStringLiteral("<h1>%1</h1>\n%2")
        .arg(title.toHtmlEscaped(), markup.finish().join(QLatin1Char('\n')));
}
