#include "slug_and_excerpt.h"

#include "core/html_reading.h"

#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace {

QString first_non_blank_line(const QString& text) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            return line;
    }
    return {};
}

// Within the word it stands in: "don't" is one word, and so is "café" once its accent is split off.
bool joins_the_word(QChar c) {
    return c == QLatin1Char('\'') || c == QChar(0x2019) || c.category() == QChar::Mark_NonSpacing;
}

// The first `limit` code points of `text`; a surrogate pair is never split.
QString first_code_points(const QString& text, qsizetype limit) {
    qsizetype units = 0;
    for (qsizetype points = 0; units < text.size() && points < limit; ++points)
        units += text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()
                     ? 2
                     : 1;
    return text.first(units);
}

// Quotes the whole text may stand in, opening and closing.
constexpr std::pair<char16_t, char16_t> enclosing_quotes[] = {
    {u'「', u'」'}, {u'『', u'』'}, {u'“', u'”'}, {u'"', u'"'}, {u'\'', u'\''}, {u'‘', u'’'}, {u'«', u'»'},
};

// "「A」と「B」" is not enclosed: the closing quote must be the first one after the opening.
QString without_enclosing_quotes(QString text) {
    for (bool removed = true; removed;) {
        removed = false;
        for (const auto& [open, close] : enclosing_quotes) {
            if (text.size() < 2 || text.front() != QChar(open) || text.back() != QChar(close))
                continue;
            const QString inner = text.sliced(1, text.size() - 2);
            if (inner.contains(QChar(close)))
                continue;
            text = inner.trimmed();
            removed = true;
        }
    }
    return text;
}

} // namespace

QString slug_from_answer(const QString& answer) {
    const QString folded = first_non_blank_line(answer).normalized(QString::NormalizationForm_KD);
    QString slug;
    bool gap = false;
    for (const QChar c : folded) {
        char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u - u'A' + u'a');
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            if (gap && !slug.isEmpty())
                slug += QLatin1Char('-');
            gap = false;
            slug += QChar(u);
        } else if (!joins_the_word(c)) {
            gap = true;
        }
    }
    if (slug.size() > max_slug_length) {
        // A hyphen at 60 itself ends a whole word there.
        const qsizetype hyphen = slug.lastIndexOf(QLatin1Char('-'), max_slug_length);
        slug.truncate(hyphen > 0 ? hyphen : max_slug_length);
    }
    return slug;
}

QString excerpt_from_answer(const QString& answer) {
    // Read as HTML, so "5 < 10" stays text while tags and what scripts hold go.
    const QString text = without_enclosing_quotes(html_text(answer).value_or(QString()).simplified());
    return first_code_points(text, max_excerpt_length).trimmed();
}
