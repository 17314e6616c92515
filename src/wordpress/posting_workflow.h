#pragma once

#include "shell/app_context.h"

#include <QString>

#include <memory>

class RunProgress;

// What the posting dialog hands a run at the click, as values.
struct PostingChoices {
    QString file_name; // a bare name in the article folder
    QString status;    // "publish", "draft" or "future", sent as it is
    QString y, m, d, h, mi;
    QString img_mode; // "default", "select" or "ai"
    QString sel_path; // the chosen image file, possibly empty
    bool use_overlay = true;
    QString img_width, img_height;
    QString extra_prompt;
};

// Publishes one article file as a WordPress post on a worker of its own and returns at once.
// UI thread. The run reports in the activity log, shows a success box, and keeps the main window
// on top while it lasts; runs may overlap. Its progress, counted on the context's run board (null
// when the context has none), for a window to show what it waits for.
std::shared_ptr<RunProgress> post_to_wordpress(const AppContext& context, PostingChoices choices);

// The posting run itself, on the calling thread (a worker). The stay-on-top flag and the success
// box go through the hand-off to `main_window`, which must have been taken on the UI thread.
void run_posting(const AppContext& context, const QPointer<QObject>& main_window,
                 const PostingChoices& choices);

// Posting workers that have not yet returned, in this process.
int posting_workers_running();

// The warning for a site address that would carry the password unencrypted.
QString clear_text_password_warning();
