#pragma once

#include "wordpress/posting_run.h"

#include "shell/dialog_context.h"

#include <QHash>
#include <QObject>
#include <QString>

class PostingDialog;

// Keeps the posting dialog's previews in step with its choices: the article preview follows the
// article picker; the thumbnail preview follows the article, the colours, the transparency, the
// overlay, the image mode, the chosen file and the size. Reads the selected article on the UI
// thread (it is shown there anyway); every picture is drawn off it. Under the article, the slug and
// excerpt a run made for it, once it has made them.
class PostingPreviews : public QObject {
    Q_OBJECT
public:
    PostingPreviews(PostingDialog* dialog, DialogContext context);

    // The dialog's choices changed: both previews are brought up to date.
    void on_article_changed();
    void on_thumbnail_choice_changed();
    // A run made `texts` for the article file `file_name`. UI thread.
    void show_post_texts(const QString& file_name, const PostTexts& texts);

protected:
    // The colour buttons carry their colour as a property; a picked colour changes it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_post_texts_of_selection();

    PostingDialog* m_dialog;
    DialogContext m_context;
    QString m_title;                        // the selected article's title; empty without one
    QHash<QString, PostTexts> m_post_texts; // by article file name, the latest a run made
};

// Articles larger than this are not previewed: the view would hold up the window.
inline constexpr qint64 max_previewed_article_bytes = 4 * 1024 * 1024;
