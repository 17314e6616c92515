#pragma once

#include "thumbnail_preview_pane.h"

#include "wordpress/posting_run.h"

#include "shell/dialog_context.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class ArticlePreview;
class QLabel;

// What the posting dialog's rows say the previews show, as they stand.
struct PreviewInputs {
    QString article; // the picked article's file name; empty when none is picked
    ThumbnailInputs thumbnail;
};

// Keeps the posting dialog's previews in step with its rows, from what the dialog tells it: the
// article preview shows the picked article; the thumbnail preview follows the article's title and
// the thumbnail's rows. Reads the picked article on the UI thread (it is shown there anyway); every
// picture is drawn off it. Under the article, the slug and excerpt a run made for it, once it has
// made them.
class PostingPreviews : public QObject {
    Q_OBJECT
public:
    PostingPreviews(ArticlePreview* article_view, QLabel* post_texts_view,
                    ThumbnailPreviewPane* thumbnail_view, DialogContext context, QObject* parent);

    // The rows changed, or are shown for the first time: the previews are brought up to date. The
    // article is read again only when another one is picked.
    void show_inputs(const PreviewInputs& inputs);
    // A run made `texts` for the article file `file_name`. UI thread.
    void show_post_texts(const QString& file_name, const PostTexts& texts);

private:
    void show_article();
    void show_post_texts_of_selection();
    void show_thumbnail();

    ArticlePreview* m_article_view;
    QLabel* m_post_texts_view;
    ThumbnailPreviewPane* m_thumbnail_view;
    DialogContext m_context;
    std::optional<PreviewInputs> m_inputs;  // none until the dialog first told them
    QString m_title;                        // the picked article's title; empty without one
    QHash<QString, PostTexts> m_post_texts; // by article file name, the latest a run made
};

// Articles larger than this are not previewed: the view would hold up the window.
inline constexpr qint64 max_previewed_article_bytes = 4 * 1024 * 1024;
