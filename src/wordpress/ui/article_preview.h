#pragma once

#include <QTextBrowser>

// A read-only view of an article as the site would show it (article_html.h). It fetches nothing:
// every resource the text names (an image, a style sheet) is refused, and links are not followed.
class ArticlePreview : public QTextBrowser {
    Q_OBJECT
public:
    explicit ArticlePreview(QWidget* parent = nullptr);

    void show_article(const QString& title, const QString& body);
    // A line in place of the article (it cannot be read), or nothing for no article.
    void show_notice(const QString& text);

    QVariant loadResource(int type, const QUrl& name) override;
};
