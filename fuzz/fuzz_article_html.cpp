// An article's HTML as a model wrote it: the preview's markup holds only the tags it keeps, every
// text escaped, nothing that could load or run anything; the parse ends or gives up, whatever the
// input, and the excerpt's text reader copes with it too.
#include "fuzz_support.h"

#include "core/html_reading.h"
#include "wordpress/article_html.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString body = QString::fromUtf8(fuzz_bytes(data, size));
    (void)html_text(body);
    const std::optional<QString> markup = article_preview_html(QStringLiteral("題"), body);
    if (!markup)
        return 0;
    // Our own output, whose whole grammar is: text without "<" or ">", and the tags we write.
    static const QRegularExpression tag(QStringLiteral(
        "<(/?(p|br|h[1-6]|ul|ol|li|dl|dt|dd|pre|blockquote|hr|div|section|article|figure|figcaption|table|"
        "thead|tbody|tfoot|tr|th|td|caption|strong|b|em|i|u|s|del|ins|mark|small|sub|sup|code|kbd|span|a)|"
        "a href=\"[^\"<>]*\")>"));
    QString rest = *markup;
    rest.remove(tag);
    FUZZ_CHECK(!rest.contains(QLatin1Char('<')) && !rest.contains(QLatin1Char('>')));
    return 0;
}
