// An article as a model wrote it, fenced, in Markdown or in HTML: what the site gets is made and
// checked whatever the text. A title is one line; Markdown that was converted holds only the
// elements md4c writes, never raw markup of the reply; every finding has its line.
#include "fuzz_support.h"

#include "core/article_check.h"
#include "core/html_reading.h"
#include "core/site_article.h"

#include <QSet>

namespace {

// The elements md4c's renderer writes, in GitHub's dialect.
bool written_by_md4c(const QString& name) {
    static const QSet<QString> names{
        QStringLiteral("p"),      QStringLiteral("h1"),         QStringLiteral("h2"),
        QStringLiteral("h3"),     QStringLiteral("h4"),         QStringLiteral("h5"),
        QStringLiteral("h6"),     QStringLiteral("ul"),         QStringLiteral("ol"),
        QStringLiteral("li"),     QStringLiteral("blockquote"), QStringLiteral("pre"),
        QStringLiteral("code"),   QStringLiteral("hr"),         QStringLiteral("br"),
        QStringLiteral("table"),  QStringLiteral("thead"),      QStringLiteral("tbody"),
        QStringLiteral("tr"),     QStringLiteral("th"),         QStringLiteral("td"),
        QStringLiteral("strong"), QStringLiteral("em"),         QStringLiteral("a"),
        QStringLiteral("img"),    QStringLiteral("del"),        QStringLiteral("input"),
    };
    return names.contains(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString text = QString::fromUtf8(fuzz_bytes(data, size));
    const std::optional<ArticleText> site = site_article(text);
    FUZZ_CHECK(site.has_value() == !text.isEmpty());
    if (!site)
        return 0;
    FUZZ_CHECK(!site->title.contains(QLatin1Char('\n')));

    // A body that is no part of the reply was made by md4c.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (site->body != site->title && !text.contains(site->body)) {
        bool only_md4c = true;
        HtmlWalk walk;
        walk.enter = [&only_md4c](const HtmlElement& element, int) {
            only_md4c = only_md4c && written_by_md4c(element.name());
            return true;
        };
        if (walk_html(site->body, walk) == HtmlRead::read)
            FUZZ_CHECK(only_md4c);
    }

    for (const ArticleFinding& finding : check_article(*site))
        FUZZ_CHECK(finding_text(QStringLiteral("ID:1"), finding).startsWith(QStringLiteral("⚠️ ID:1 ")));
    return 0;
}
