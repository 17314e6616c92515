/*
 * Turns each report of the dialog's rows into what the views display. show_inputs stores the rows
 * in m_inputs before anything else, because the methods it calls read them from there. The article
 * comes before the thumbnail, since show_article leaves the title in m_title for show_thumbnail to
 * pass on.
 */
#include "posting_previews.h"

#include "article_preview.h"

#include "core/article_files.h"
#include "core/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

PostingPreviews::PostingPreviews(const PreviewViews& views, DialogContext context, QObject* parent)
    : QObject(parent), m_views(views), m_context(std::move(context)) {}

void PostingPreviews::show_inputs(const PreviewInputs& inputs) {
    // Must be compared before m_inputs is overwritten. The first call counts as a change even when
    // no article is picked, so the views start out in step.
    const bool other_article = !m_inputs || m_inputs->article != inputs.article;
    m_inputs = inputs;
    if (other_article) {
        show_article();
        show_post_texts_of_selection();
    }
    show_thumbnail();
}

void PostingPreviews::show_article() {
    // Cleared up front, so that the early returns below leave no title or findings from the
    // previous article.
    m_title.clear();
    show_findings({});
    if (m_inputs->article.isEmpty()) {
        m_views.article->show_notice({});
        return;
    }
    const QString path = QDir(article_folder(m_context.run.program_dir)).filePath(m_inputs->article);
    const qint64 size = QFileInfo(path).size();
    // A file of exactly 4194304 bytes still passes; one byte more gets the notice. A missing file
    // has size 0 and passes too.
    if (size > max_previewed_article_bytes) {
        m_views.article->show_notice(
            QStringLiteral("⚠️ 記事が大きすぎるため表示しません (%1 バイト)")
                .arg(size));
        return;
    }
    const FileResult<std::optional<ArticleText>> article = title_and_body(path, max_previewed_article_bytes);
    if (!article.ok())
        m_views.article->show_notice(
            QStringLiteral("⚠️ 記事を読み込めません: %1").arg(*article.error));
    else if (!article.value)
        m_views.article->show_notice(QStringLiteral("⚠️ 記事ファイルが空です"));
    else {
        m_title = article.value->title;
        m_views.article->show_article(article.value->title, article.value->body);
        show_findings(check_article(*article.value));
    }
}

void PostingPreviews::show_findings(const std::vector<ArticleFinding>& findings) {
    const std::optional<QString> id = article_id_loose(m_inputs->article);
    const QString subject = id ? QStringLiteral("ID:") + *id : m_inputs->article;
    QStringList lines;
    for (const ArticleFinding& finding : findings)
        lines << finding_text(subject, finding);
    m_views.article_check->setText(lines.join(QLatin1Char('\n')));
    m_views.article_check->setVisible(!lines.isEmpty());
}

void PostingPreviews::show_post_texts(const QString& file_name, const PostTexts& texts) {
    // Kept even when another article is picked by now; picking this one again brings the texts
    // back.
    m_post_texts.insert(file_name, texts);
    show_post_texts_of_selection();
}

void PostingPreviews::show_post_texts_of_selection() {
    // A run's texts may arrive before the first show_inputs, hence the test of m_inputs.
    const PostTexts texts =
        !m_inputs || m_inputs->article.isEmpty() ? PostTexts{} : m_post_texts.value(m_inputs->article);
    QStringList lines;
    if (!texts.slug.isEmpty())
        lines << QStringLiteral("🔗 スラッグ: %1").arg(texts.slug);
    if (!texts.excerpt.isEmpty())
        lines << QStringLiteral("📝 抜粋: %1").arg(texts.excerpt);
    m_views.post_texts->setText(lines.join(QLatin1Char('\n')));
    m_views.post_texts->setVisible(!lines.isEmpty());
}

void PostingPreviews::show_thumbnail() {
    ThumbnailChoice choice;
    // Fills only the ThumbnailInputs part; the fields set below come from elsewhere.
    static_cast<ThumbnailInputs&>(choice) = m_inputs->thumbnail;
    choice.default_path = m_context.run.settings->text("DEFAULT_THUMBNAIL");
    choice.title = m_title;
    m_views.thumbnail->show_choice(choice);
}
