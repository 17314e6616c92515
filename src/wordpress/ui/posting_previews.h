#pragma once

#include "thumbnail_preview_pane.h"

#include "wordpress/posting_run.h"

#include "core/article_check.h"

#include "shell/dialog_context.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class ArticlePreview;
class QLabel;

// The views the previews keep up to date.
struct PreviewViews {
    ArticlePreview* article;
    QLabel* article_check; // what the article check found in the article, hidden when nothing
    QLabel* post_texts;
    ThumbnailPreviewPane* thumbnail;
};

// What the posting dialog's rows say the previews show, as they stand.
struct PreviewInputs {
    QString article; // the picked article's file name; empty when none is picked
    ThumbnailInputs thumbnail;
};

// Keeps the posting dialog's previews in step with its rows, from what the dialog tells it: the
// article preview shows the picked article; the thumbnail preview follows the article's title and
// the thumbnail's rows. Reads the picked article on the UI thread (it is shown there anyway); every
// picture is drawn off it. Under the article, what the article check found in it, and the slug and
// excerpt a run made for it, once it has made them.
class PostingPreviews : public QObject {
    Q_OBJECT
public:
    PostingPreviews(const PreviewViews& views, DialogContext context, QObject* parent);

    // The rows changed, or are shown for the first time: the previews are brought up to date. The
    // article is read again only when another one is picked.
    void show_inputs(const PreviewInputs& inputs);
    // A run made `texts` for the article file `file_name`. UI thread.
    void show_post_texts(const QString& file_name, const PostTexts& texts);

private:
    void show_article();
    void show_findings(const std::vector<ArticleFinding>& findings);
    void show_post_texts_of_selection();
    void show_thumbnail();

    PreviewViews m_views;
    DialogContext m_context;
    std::optional<PreviewInputs> m_inputs;  // none until the dialog first told them
    QString m_title;                        // the picked article's title; empty without one
    QHash<QString, PostTexts> m_post_texts; // by article file name, the latest a run made
};

// Articles larger than this are not previewed: the view would hold up the window.
inline constexpr qint64 max_previewed_article_bytes = 4 * 1024 * 1024;
