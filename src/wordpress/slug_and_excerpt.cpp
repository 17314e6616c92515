#include "slug_and_excerpt.h"

#include "core/html_reading.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// A line that opens or closes a code fence: "```", "````text", "~~~". "```a-slug```" is code set
// in one line, no fence.
bool is_fence(const QString& trimmed_line) {
    for (const QChar mark : {QLatin1Char('`'), QLatin1Char('~')}) {
        qsizetype length = 0;
        while (length < trimmed_line.size() && trimmed_line[length] == mark)
            ++length;
        if (length >= 3)
            return !trimmed_line.sliced(length).contains(mark);
    }
    return false;
}

// The answer's lines that are neither blank nor a fence.
QStringList content_lines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !is_fence(trimmed))
            lines << line;
    }
    return lines;
}

// The line itself when it is a slug already, as the answer of a chatty model may hold one below
// its introduction: words of lower-case ASCII letters and digits joined by single hyphens, as the
// model is asked for, possibly set in `code`, **bold** or quotes. A lone word is no sign of a
// slug: "Sure", "more" and the like stand on lines of their own too.
QString slug_in_line(const QString& line) {
    static const QRegularExpression slug(QStringLiteral("^([`*\"']*)([a-z0-9]+(?:-[a-z0-9]+)+)([`*\"']*)$"));
    const QRegularExpressionMatch match = slug.match(line.trimmed());
    if (!match.hasMatch())
        return {};
    // The marks after the slug close those before it: "**`slug`**".
    QString closing = match.captured(3);
    std::reverse(closing.begin(), closing.end());
    return match.captured(1) == closing ? match.captured(2) : QString();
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
    const QStringList lines = content_lines(answer);
    QString chosen;
    for (const QString& line : lines) {
        chosen = slug_in_line(line);
        if (!chosen.isEmpty())
            break;
    }
    if (chosen.isEmpty())
        chosen = lines.value(0);
    const QString folded = chosen.normalized(QString::NormalizationForm_KD);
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
