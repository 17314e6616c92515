#include "posting_runner.h"

#include "stay_on_top.h"

#include "core/hand_off.h"
#include "core/hand_off_question.h"
#include "core/run_board.h"
#include "core/run_progress.h"
#include "core/worker_start.h"
#include "shell/native_dialogs.h"
#include "wordpress/posting_claims.h"
#include "wordpress/wp_rest_client.h"

#include <chrono>

namespace {

// How long a run waits for the person to answer whether to post a title that is already there.
constexpr std::chrono::minutes duplicate_question_bound{30};

QWidget* widget_of(const QPointer<QObject>& main_window) {
    return qobject_cast<QWidget*>(main_window.data());
}

// What a posting run does on its worker between the main window's stay-on-top flag going on and
// off. `main_window` was taken on the UI thread; the worker only hands it back there.
using PostingWork = std::function<void(const RunContext& run, const QPointer<QObject>& main_window)>;

std::shared_ptr<RunProgress> start_posting(const DialogContext& context, PostingWork work) {
    const std::shared_ptr<RunProgress> progress = context.run.runs ? context.run.runs->start_run() : nullptr;
    // Taken here on the UI thread, where the window is known to be alive.
    const QPointer<QObject> main_window = context.main_window.data();
    const WorkerStart start =
        start_worker(progress, [run = context.run, main_window, work = std::move(work)] {
            HandOff& hand_off = *run.hand_off;
            hand_off.post(main_window, [main_window] { posting_run_started(widget_of(main_window)); });
            try {
                work(run, main_window);
            } catch (...) {
                // Swallowed by the worker all the same; the flag must still go off.
            }
            // After the closing box has opened, from the box's own event loop: the flag goes off
            // while the box is still up.
            hand_off.post(main_window, [main_window] { posting_run_ended(widget_of(main_window)); });
        });
    if (!start.started)
        context.run.log(QStringLiteral("❌ 致命的エラー: %1").arg(start.failure));
    return progress;
}

// The person decides, in a box over the main window; the run waits for the answer.
DuplicateDecision ask_the_person(const RunContext& run, const QPointer<QObject>& main_window,
                                 const QString& file_name) {
    return [&run, main_window, file_name](const ExistingPost& existing, const QString& title) {
        const QString found = existing_post_text(existing);
        const QString text = duplicate_question_text(file_name, title, existing);
        const HandedAnswer answer = ask_through_hand_off(
            *run.hand_off, main_window,
            [main_window, text](CloseQuestionBox& close_box) {
                return native_dialogs::question(widget_of(main_window), QStringLiteral("重複の確認"), text,
                                                &close_box);
            },
            *run.clock, duplicate_question_bound);
        if (answer == HandedAnswer::no)
            run.log(QStringLiteral("⚠️ [WP] "
                                   "同じタイトルの記事があるため、投稿を取りやめました%1")
                        .arg(found));
        else if (answer == HandedAnswer::unanswered)
            run.log(QStringLiteral(
                        "⚠️ [WP] 確認に答えがなかったため、投稿を取りやめました%1")
                        .arg(found));
        return answer == HandedAnswer::yes;
    };
}

} // namespace

std::shared_ptr<RunProgress> post_to_wordpress(const DialogContext& context, PostingChoices choices) {
    return start_posting(context, [choices = std::move(choices)](const RunContext& run,
                                                                 const QPointer<QObject>& main_window) {
        PostingClaims claims;
        const PostResult result =
            post_one_article(run, choices, ask_the_person(run, main_window, choices.file_name), claims);
        if (result.outcome != PostResult::Outcome::posted)
            return;
        run.hand_off->post(main_window, [main_window, title = result.title] {
            native_dialogs::information(widget_of(main_window), QStringLiteral("成功"),
                                        QStringLiteral("投稿完了: %1").arg(title));
        });
    });
}

std::shared_ptr<RunProgress> post_series(const DialogContext& context, SeriesPlan plan) {
    return start_posting(context, [plan = std::move(plan)](const RunContext& run,
                                                           const QPointer<QObject>& main_window) {
        const std::optional<SeriesReport> report = series_report(plan, run_series(run, plan));
        if (!report)
            return;
        run.hand_off->post(main_window, [main_window, report = *report] {
            if (report.stopped)
                native_dialogs::warning(widget_of(main_window), report.title, report.text);
            else
                native_dialogs::information(widget_of(main_window), report.title, report.text);
        });
    });
}
