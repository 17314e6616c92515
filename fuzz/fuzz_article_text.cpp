// An article file as the model wrote it or a person edited it: the title and body reader copes
// with any bytes, and what the article writer stores reads back as the same title and body.
#include "fuzz_support.h"

#include "core/article_files.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString folder = fuzz_path(QStringLiteral("articles"));
    const QString path = fuzz_path(QStringLiteral("article.txt"));
    const QByteArray bytes = fuzz_bytes(data, size);
    write_fuzz_file(path, bytes);

    const FileResult<std::optional<ArticleText>> read = title_and_body(path);
    const std::optional<QString> text = decode_utf8_strict(without_bom(bytes));
    FUZZ_CHECK(read.ok() == text.has_value());
    if (!read.ok())
        return 0;
    FUZZ_CHECK(read.value.has_value() == !text->isEmpty());
    if (!read.value)
        return 0;
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    FUZZ_CHECK(!read.value->title.contains(tag));
    FUZZ_CHECK(!read.value->body.isEmpty() || read.value->title.isEmpty());

    const FileResult<QString> written = write_article_file(folder, u"1", *text);
    FUZZ_CHECK(written.ok());
    // A reply that itself begins with U+FEFF is stored with it, and the reader skips it as a mark.
    if (text->startsWith(QChar(0xFEFF)))
        return 0;
    const FileResult<std::optional<ArticleText>> again = title_and_body(written.value);
    FUZZ_CHECK(again.ok() && again.value);
    {
        FUZZ_CHECK(again.value->title == read.value->title);
        FUZZ_CHECK(again.value->body == read.value->body);
    }
    return 0;
}
