#include "article_html.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// Kept, without their attributes (a link keeps its address).
const QSet<QString>& kept_tags() {
    static const QSet<QString> tags{
        QStringLiteral("p"),          QStringLiteral("br"),      QStringLiteral("h1"),
        QStringLiteral("h2"),         QStringLiteral("h3"),      QStringLiteral("h4"),
        QStringLiteral("h5"),         QStringLiteral("h6"),      QStringLiteral("ul"),
        QStringLiteral("ol"),         QStringLiteral("li"),      QStringLiteral("dl"),
        QStringLiteral("dt"),         QStringLiteral("dd"),      QStringLiteral("a"),
        QStringLiteral("strong"),     QStringLiteral("b"),       QStringLiteral("em"),
        QStringLiteral("i"),          QStringLiteral("u"),       QStringLiteral("s"),
        QStringLiteral("del"),        QStringLiteral("ins"),     QStringLiteral("mark"),
        QStringLiteral("small"),      QStringLiteral("sub"),     QStringLiteral("sup"),
        QStringLiteral("code"),       QStringLiteral("pre"),     QStringLiteral("kbd"),
        QStringLiteral("blockquote"), QStringLiteral("hr"),      QStringLiteral("table"),
        QStringLiteral("thead"),      QStringLiteral("tbody"),   QStringLiteral("tfoot"),
        QStringLiteral("tr"),         QStringLiteral("th"),      QStringLiteral("td"),
        QStringLiteral("caption"),    QStringLiteral("div"),     QStringLiteral("span"),
        QStringLiteral("section"),    QStringLiteral("article"), QStringLiteral("figure"),
        QStringLiteral("figcaption"),
    };
    return tags;
}

// Dropped together with everything up to their end tag: they run code, fetch, or hold no text.
const QSet<QString>& dropped_with_content() {
    static const QSet<QString> tags{
        QStringLiteral("script"),   QStringLiteral("style"),    QStringLiteral("iframe"),
        QStringLiteral("object"),   QStringLiteral("embed"),    QStringLiteral("noscript"),
        QStringLiteral("template"), QStringLiteral("svg"),      QStringLiteral("math"),
        QStringLiteral("video"),    QStringLiteral("audio"),    QStringLiteral("canvas"),
        QStringLiteral("applet"),   QStringLiteral("frameset"), QStringLiteral("head"),
        QStringLiteral("title"),    QStringLiteral("form"),     QStringLiteral("select"),
        QStringLiteral("textarea"), QStringLiteral("picture"),
    };
    return tags;
}

// Blocks that WordPress leaves unwrapped.
const QRegularExpression& block_start() {
    static const QRegularExpression start(
        QStringLiteral("^<(p|h[1-6]|ul|ol|dl|li|div|table|blockquote|pre|hr|figure|section|article)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return start;
}

QString attribute(const QString& attributes, const QString& name) {
    const QRegularExpression pattern(
        QStringLiteral("(?:^|\\s)%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(attributes);
    if (!match.hasMatch())
        return {};
    for (int group = 1; group <= 3; ++group) {
        if (match.capturedStart(group) >= 0)
            return match.captured(group);
    }
    return {};
}

QString escaped_attribute(const QString& value) {
    return QString(value)
        .replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('"'), QStringLiteral("&quot;"));
}

// The body's markup with every tag rebuilt from the lists above.
QString filtered_markup(const QString& body) {
    static const QRegularExpression tag(QStringLiteral("<!--.*?-->|<(/?)([A-Za-z][A-Za-z0-9]*)([^>]*)>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    QString out;
    out.reserve(body.size());
    qsizetype at = 0;
    QRegularExpressionMatchIterator tags = tag.globalMatch(body);
    QString skipping_to; // the end tag that ends a dropped element
    while (tags.hasNext()) {
        const QRegularExpressionMatch match = tags.next();
        if (match.capturedStart() < at)
            continue;
        const bool closing = !match.captured(1).isEmpty();
        const QString name = match.captured(2).toLower();
        if (!skipping_to.isEmpty()) {
            if (closing && name == skipping_to) {
                skipping_to.clear();
                at = match.capturedEnd();
            }
            continue;
        }
        out += QStringView(body).mid(at, match.capturedStart() - at);
        at = match.capturedEnd();
        if (match.capturedLength(2) == 0)
            continue; // a comment
        const QString attributes = match.captured(3);
        if (!closing && dropped_with_content().contains(name)) {
            if (!attributes.trimmed().endsWith(QLatin1Char('/')))
                skipping_to = name;
            continue;
        }
        if (name == QStringLiteral("img")) {
            const QString alt = attribute(attributes, QStringLiteral("alt"));
            out += QStringLiteral("［🖼%1］").arg(alt.isEmpty() ? QString() : QLatin1Char(' ') + alt);
            continue;
        }
        if (!kept_tags().contains(name))
            continue;
        if (closing) {
            out += QStringLiteral("</%1>").arg(name);
        } else if (name == QStringLiteral("a")) {
            out += QStringLiteral("<a href=\"%1\">")
                       .arg(escaped_attribute(attribute(attributes, QStringLiteral("href"))));
        } else {
            out += QStringLiteral("<%1>").arg(name);
        }
    }
    if (skipping_to.isEmpty())
        out += QStringView(body).mid(at);
    return out;
}

// Blank-line-separated text that is not a block already becomes a paragraph; its single line ends
// become line breaks.
QString paragraphs(const QString& markup) {
    static const QRegularExpression blank_lines(QStringLiteral("\\n[ \\t\\r]*\\n"));
    QStringList blocks;
    for (QString chunk : markup.split(blank_lines, Qt::SkipEmptyParts)) {
        chunk = chunk.trimmed();
        if (chunk.isEmpty())
            continue;
        if (block_start().match(chunk).hasMatch())
            blocks << chunk;
        else
            blocks << QStringLiteral("<p>%1</p>")
                          .arg(chunk.replace(QLatin1Char('\n'), QStringLiteral("<br>\n")));
    }
    return blocks.join(QLatin1Char('\n'));
}

} // namespace

QString article_preview_html(const QString& title, const QString& body) {
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return QStringLiteral("<h1>%1</h1>\n%2").arg(title.toHtmlEscaped(), paragraphs(filtered_markup(text)));
}
