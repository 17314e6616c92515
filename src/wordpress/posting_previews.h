#pragma once

#include "shell/app_context.h"

#include <QObject>
#include <QString>

class PostingDialog;

// Keeps the posting dialog's previews in step with its choices: the article preview follows the
// article picker; the thumbnail preview follows the article, the colours, the transparency, the
// overlay, the image mode, the chosen file and the size. Reads the selected article on the UI
// thread (it is shown there anyway); every picture is drawn off it.
class PostingPreviews : public QObject {
    Q_OBJECT
public:
    PostingPreviews(PostingDialog* dialog, AppContext context);

    // The dialog's choices changed: both previews are brought up to date.
    void on_article_changed();
    void on_thumbnail_choice_changed();

protected:
    // The colour buttons carry their colour as a property; a picked colour changes it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PostingDialog* m_dialog;
    AppContext m_context;
    QString m_title; // the selected article's title; empty without one
};

// Articles larger than this are not previewed: the view would hold up the window.
inline constexpr qint64 max_previewed_article_bytes = 4 * 1024 * 1024;
