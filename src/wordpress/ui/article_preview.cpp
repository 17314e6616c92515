#include "article_preview.h"

#include "wordpress/article_html.h"

#include <QFontMetrics>
#include <QTextDocument>

namespace {

// Qt's document reads a local file by itself when the view gives no data for a resource.
class InertDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

ArticlePreview::ArticlePreview(QWidget* parent) : QTextBrowser(parent) {
    setDocument(new InertDocument(this));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setAccessibleName(QStringLiteral("記事のプレビュー"));
    // About ten lines: enough to read the opening, short enough to leave the dialog's rows in view.
    setFixedHeight(QFontMetrics(font()).lineSpacing() * 10 + 2 * frameWidth());
}

void ArticlePreview::show_article(const QString& title, const QString& body) {
    const std::optional<QString> html = article_preview_html(title, body);
    if (html)
        setHtml(*html);
    else
        show_notice(QStringLiteral("⚠️ 記事のHTMLが複雑すぎるため表示しません"));
}

void ArticlePreview::show_notice(const QString& text) {
    setPlainText(text);
}

QVariant ArticlePreview::loadResource(int, const QUrl&) {
    return {};
}
