/*
 * Builds the form that starts article generation, for one article or a batch, and brings the
 * worker's results back to its widgets. run_h checks the fields, claims the start ID, saves the
 * settings and passes on to start_single_run or start_batch. Their lambdas run on a worker and
 * reach widgets through functions posted to the hand-off. A single run reports to the dialog that
 * started it. A batch can outlive its dialog, so its state sits in one static record, which a
 * dialog opened later reads to take over the display and the stop button.
 */
#include "article_dialog.h"

#include "content/article_batch.h"
#include "content/article_claims.h"
#include "content/article_generator.h"
#include "content/article_run_check.h"
#include "core/hand_off.h"
#include "core/run_progress.h"
#include "core/settings_store.h"
#include "core/text_rules.h"
#include "shell/app_style.h"
#include "shell/browse_field.h"
#include "shell/dialog_worker.h"
#include "shell/field_width.h"
#include "shell/form_rows.h"
#include "shell/progress_ticker.h"
#include "shell/run_button.h"
#include "shell/settings_save.h"
#include "shell/status_line.h"
#include "shell/text_area.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

// The status line of a run that went wrong where the run could not say why.
QString error_text() {
    return QStringLiteral("⚠️ エラーが発生しました。ログを確認してください。");
}

// A failure the run did not handle itself.
void report_failure(const RunContext& context, const QPointer<QObject>& dialog,
                    const QPointer<StatusLine>& status_line, const QString& error) {
    // The log line is written at once by the calling thread, while the status line has to wait for
    // the hand-off. The pointer is tested inside the posted function because the widget may
    // disappear between posting and running.
    context.log(QStringLiteral("❌ 実行エラー: ") + error);
    context.hand_off->post(dialog, [status_line] {
        if (status_line)
            status_line->set_status(error_text(), QStringLiteral("red"));
    });
}

// The batch under way, if any, and the article dialog that shows it: the one that started it, or
// one opened again while it runs. One batch at a time, as its dialog's run button stays disabled.
// UI thread only.
struct RunningBatch {
    // Null means that no batch is under way; the constructor and stop_batch test for that. The
    // worker holds a second reference, so the flag stays valid however the record changes.
    std::shared_ptr<BatchStop> stop;
    // Turns null by itself when the dialog is destroyed, so a posted update cannot reach a deleted
    // dialog.
    QPointer<ArticleDialog> shown_in;
    QString status_text;                   // the last progress line, for a dialog opened again
    std::shared_ptr<RunProgress> progress; // its waits, for a dialog opened again
};

// A function-local static, shared by all article dialogs and outliving each of them. Assigning an
// empty RunningBatch marks the batch as over.
RunningBatch& running_batch() {
    static RunningBatch batch;
    return batch;
}

// Hands `update` to the dialog that shows the running batch, whichever that is by then. Tied to
// the main window, not to a dialog: the dialog may change while the batch runs.
void show_batch(const RunContext& context, const QPointer<QObject>& main_window,
                std::function<void(ArticleDialog&)> update) {
    // The dialog is looked up when the posted function runs, not when it is posted. An update
    // queued before one dialog closed therefore goes to the dialog opened in its place.
    context.hand_off->post(main_window, [update = std::move(update)] {
        if (ArticleDialog* dialog = running_batch().shown_in)
            update(*dialog);
    });
}

} // namespace

// Being a child of the window, the object is destroyed with it, which is what turns the workers'
// QPointers to it null. The content frame must already have a QVBoxLayout, as the cast below gives
// null for any other layout.
ArticleDialog::ArticleDialog(QWidget* window, QFrame* content, DialogContext context)
    : QObject(window), m_context(std::move(context)) {
    const SettingsStore& settings = *m_context.run.settings;
    FormRows rows(qobject_cast<QVBoxLayout*>(content->layout()));

    QLabel* table_label = rows.label(QStringLiteral("生成用CSVファイル:"));
    table_label->setFont(gothic_font(9, true));
    table_field = new BrowseField(QStringLiteral("参照"), BrowseField::Chooser::OpenFile,
                                  QStringLiteral("CSV files (*.csv)"), content);
    table_field->entry()->setText(settings.text("LAST_CSV"));
    name_field_after(table_label, table_field->entry());
    rows.add(table_field);

    QLabel* start_id_label = rows.label(QStringLiteral("開始ID:"), 10);
    start_id_entry = new QLineEdit(settings.text("HTML_GEN_NEXT_ID"), content);
    set_width_in_digits(start_id_entry, 10);
    name_field_after(start_id_label, start_id_entry);
    // The end ID of a batch stands beside the start ID; left empty, a run makes one article.
    FormLine id_row = rows.line();
    id_row.add(start_id_entry);
    auto* end_id_label = new QLabel(QStringLiteral("終了ID（空欄=1件のみ）"), content);
    id_row.add(end_id_label, 20);
    end_id_entry = new QLineEdit(settings.text("HTML_GEN_END_ID"), content);
    set_width_in_digits(end_id_entry, 10);
    name_field_after(end_id_label, end_id_entry);
    id_row.add(end_id_entry, 5);

    QLabel* prompt_label = rows.label(QStringLiteral("プロンプト:"), 10);
    const ScrolledText prompt = create_scrolled_text(content, 15);
    prompt_text = prompt.text;
    set_field_text(prompt_text, settings.text("LAST_HTML_PROMPT"));
    name_field_after(prompt_label, prompt_text);
    rows.add_growing(prompt.frame);

    status = new StatusLine(content);
    rows.add(status);

    const ButtonLook plain{QStringLiteral("#f0f0f0")};
    save_button = make_plain_button(QStringLiteral("💾 設定を保存"), plain, content);
    rows.add(save_button, 15);
    run_button = make_run_button(QStringLiteral("🚀 HTML作成"), {QStringLiteral("#2E7D32")}, content);
    rows.add(run_button);
    stop_button = make_plain_button(QStringLiteral("⏹ 停止"), plain, content);
    // Enabled by start_batch, or below when a batch is already running. A single run leaves it
    // disabled, as it has no stop flag.
    stop_button->setEnabled(false);
    rows.add(stop_button);

    connect(save_button, &QPushButton::clicked, this, &ArticleDialog::save_html_settings);
    connect(run_button, &QPushButton::clicked, this, &ArticleDialog::run_h);
    connect(stop_button, &QPushButton::clicked, this, &ArticleDialog::stop_batch);

    // Opened again while a batch runs: this dialog shows it from now on and can stop it.
    RunningBatch& batch = running_batch();
    // The run button stays disabled here to keep to one batch at a time, since start_batch would
    // overwrite the record of the running one. The stop button comes back enabled unless a stop
    // has already been requested through an earlier dialog.
    if (batch.stop) {
        batch.shown_in = this;
        run_button->setEnabled(false);
        stop_button->setEnabled(!batch.stop->requested());
        status->set_status(batch.status_text, QStringLiteral("blue"));
        show_run_progress(m_context.run, status, batch.progress);
    }
}

void ArticleDialog::save_html_settings() {
    // On failure the early return leaves the status line as store_and_save left it, instead of
    // covering it with the success text.
    if (!store_and_save(m_context.run, status,
                        {
                            {"LAST_CSV", trim_text(table_field->entry()->text()).toStdString()},
                            {"HTML_GEN_NEXT_ID", trim_text(start_id_entry->text()).toStdString()},
                            {"LAST_HTML_PROMPT", trim_text(field_text(prompt_text)).toStdString()},
                            {"HTML_GEN_END_ID", trim_text(end_id_entry->text()).toStdString()},
                        }))
        return;
    status->set_status(QStringLiteral("✅ 設定を保存しました"), QStringLiteral("blue"));
}

void ArticleDialog::run_h() {
    const QString table_path = trim_text(table_field->entry()->text());
    const QString instruction = trim_text(field_text(prompt_text));
    const QString start_id = trim_text(start_id_entry->text());
    const QString end_id = trim_text(end_id_entry->text());

    // The checks stop at the first failure: first those for a single article, then the end ID if
    // one was typed, and the claim last. Input that fails a check therefore never claims an ID.
    std::optional<ArticleCheckFailure> failure =
        check_article_run(m_context.run.program_dir, table_path, start_id, instruction);
    // Keeps an empty ID list when no end ID was typed; that empty list is what selects the single
    // run further down.
    IdRange batch_range;
    if (!failure && !end_id.isEmpty())
        failure = check_batch_end(m_context.run.program_dir, table_path, start_id, end_id, batch_range);
    // Empty after a failed check. The condition below tests the failure first, so the empty value
    // is never claimed.
    const QString claimed_id = failure ? QString() : decimal_value(start_id);
    if (!failure && !claim_article_id(claimed_id))
        failure = ArticleCheckFailure{
            QStringLiteral("ID:%1 の記事は生成中です。完了までお待ちください。").arg(claimed_id),
            QStringLiteral("ID:%1 の記事は既に生成中です。").arg(claimed_id)};
    // Nothing has been saved and this run holds no claim yet, so returning is enough. The log and
    // the status line get different wordings of the same failure.
    if (failure) {
        m_context.run.log(QStringLiteral("❌ HTML生成エラー: ") + failure->log_text);
        status->set_status(QStringLiteral("⚠️ エラー：") + failure->error_text,
                           QStringLiteral("red"));
        return;
    }

    if (!store_and_save(m_context.run, status,
                        {
                            {"LAST_CSV", table_path.toStdString()},
                            {"HTML_GEN_NEXT_ID", start_id.toStdString()},
                            {"LAST_HTML_PROMPT", instruction.toStdString()},
                            {"HTML_GEN_END_ID", end_id.toStdString()},
                        })) {
        // The claim is held by now. Leaving without releasing it would make a later run of this ID
        // fail as still in progress.
        release_article_id(claimed_id);
        return;
    }
    // Must be set before the start: start_batch copies the status line's text as the batch's first
    // progress text, which a dialog opened before the first article update would show.
    status->set_status(QStringLiteral("⏳ HTML作成中..."), QStringLiteral("blue"));
    run_button->setEnabled(false);
    // A batch keeps the table and the model saved here, whatever is saved while it runs.
    const bool started = batch_range.ids.isEmpty()
                             ? start_single_run(start_id, instruction, claimed_id)
                             : start_batch({batch_range.ids, batch_range.after, end_id, instruction,
                                            article_run_settings(m_context.run)});
    // Once a worker has started, the release is no longer up to this method; a single run's lambda
    // does it at its end.
    if (!started)
        release_article_id(claimed_id);
}

bool ArticleDialog::start_single_run(const QString& start_id, const QString& instruction,
                                     const QString& claimed_id) {
    // Taken here, on the UI thread: the worker's updates are dropped once the dialog is gone.
    const QPointer<QObject> dialog(this);
    // Each widget gets its own QPointer, tested in the posted function right before use.
    const QPointer<StatusLine> status_line(status);
    const QPointer<QLineEdit> start_field(start_id_entry);
    // All captures are copies, the context included, because the lambda runs on after this method
    // returns and possibly after the dialog and its m_context are gone.
    auto run = [context = m_context.run, start_id, instruction, claimed_id, dialog, status_line,
                start_field] {
        // The reference is to the outer lambda's own copy of the context, which lives as long as
        // the run. The next ID is copied into the posted function, since that runs later on
        // another thread.
        const auto show_next_id = [&context, dialog, start_field](const QString& next_id) {
            context.hand_off->post(dialog, [start_field, next_id] {
                if (start_field)
                    start_field->setText(next_id);
            });
        };
        try {
            // Any outcome other than written takes the failure branch, so a new outcome value
            // counts as a failure until it is handled here.
            if (execute_html_gen_logic(context, start_id, instruction, show_next_id) ==
                ArticleOutcome::written) {
                context.hand_off->post(dialog, [status_line] {
                    if (status_line)
                        status_line->set_status(QStringLiteral("✅ HTML作成が完了しました！"),
                                                QStringLiteral("red"));
                });
                context.log(QStringLiteral("✨ ID:%1 からのHTML生成が完了しました。").arg(start_id));
            } else {
                // The run has logged why; the status line must not call it done.
                context.hand_off->post(dialog, [status_line] {
                    if (status_line)
                        status_line->set_status(
                            QStringLiteral("❌ HTML作成に失敗しました。ログを確認してください。"),
                            QStringLiteral("red"));
                });
            }
        } catch (const std::exception& error) {
            // Both handlers keep exceptions inside the lambda. One that escaped would skip the
            // release below and leave the ID claimed.
            report_failure(context, dialog, status_line, QString::fromLocal8Bit(error.what()));
        } catch (...) {
            report_failure(context, dialog, status_line, QStringLiteral("unknown failure"));
        }
        // Reached on each path, whether the article was written, failed or threw, so the claim
        // ends with the run.
        release_article_id(claimed_id);
    };
    return start_button_run(m_context.run, this, status, run_button, error_text(), std::move(run));
}

bool ArticleDialog::start_batch(BatchPlan plan) {
    RunningBatch& batch = running_batch();
    // Filled before the worker starts, because the lambda takes its stop flag from the record and
    // start_logged_worker its progress. The text copied here is the one run_h has just set.
    batch = RunningBatch{std::make_shared<BatchStop>(), this, status->text(),
                         start_shown_run(m_context.run, status)};
    stop_button->setEnabled(true);

    const QPointer<QObject> main_window = m_context.main_window.data();
    // Captures neither this nor a widget, as the dialog that started the batch may close while it
    // runs. The plan and the stop flag belong to the lambda.
    auto run = [context = m_context.run, plan = std::move(plan), stop = batch.stop, main_window] {
        BatchObserver observer;
        // Both observer functions refer to the captures of the running lambda, which stay alive
        // until run_article_batch has returned. What they post holds copies, because it may run
        // after the observer call has ended.
        observer.article_started = [&context, &main_window](int number, int total) {
            const QString text = batch_progress_text(number, total);
            show_batch(context, main_window, [text](ArticleDialog& dialog) {
                running_batch().status_text = text;
                dialog.status->set_status(text, QStringLiteral("blue"));
            });
        };
        observer.show_next_id = [&context, &main_window](const QString& next_id) {
            show_batch(context, main_window,
                       [next_id](ArticleDialog& dialog) { dialog.start_id_entry->setText(next_id); });
        };
        // Stays empty when an exception ends the batch; the closing function below then shows the
        // general error text, as there is no tally to report.
        std::optional<BatchResult> result;
        try {
            result = run_article_batch(context, plan, *stop, observer, true);
        } catch (const std::exception& error) {
            context.log(QStringLiteral("❌ 実行エラー: ") + QString::fromLocal8Bit(error.what()));
        } catch (...) {
            context.log(QStringLiteral("❌ 実行エラー: unknown failure"));
        }
        // The batch is over for whichever dialog shows it then, or for the next one opened.
        context.hand_off->post(main_window, [result, end_id = plan.end_id] {
            // Copied out first because the reset on the next line clears shown_in. The reset comes
            // before the null test so that the batch is also marked as over when no dialog is
            // open, and the next one starts idle.
            const QPointer<ArticleDialog> dialog = running_batch().shown_in;
            running_batch() = RunningBatch{};
            if (!dialog)
                return;
            // Blue needs the written count to equal the total: 5 of 5 is blue, 4 of 5 is red.
            if (!result)
                dialog->status->set_status(error_text(), QStringLiteral("red"));
            else
                dialog->status->set_status(batch_end_text(*result),
                                           result->tally.written == result->tally.total
                                               ? QStringLiteral("blue")
                                               : QStringLiteral("red"));
            // The end ID the batch ran to is spent, as in the settings; one typed meanwhile stays.
            if (result && result->end == BatchResult::End::completed &&
                trim_text(dialog->end_id_entry->text()) == end_id)
                dialog->end_id_entry->clear();
            // These are the buttons of the dialog showing the batch now. If it was opened during
            // the batch, its constructor had disabled the run button.
            dialog->run_button->setEnabled(true);
            dialog->stop_button->setEnabled(false);
        });
    };
    if (start_logged_worker(m_context.run, batch.progress, std::move(run)))
        return true;
    // The lambda never ran, so its closing function will not come. The record, the buttons and the
    // status line are put back here instead, and run_h releases the claim when it sees false.
    running_batch() = RunningBatch{};
    stop_button->setEnabled(false);
    status->set_status(error_text(), QStringLiteral("red"));
    run_button->setEnabled(true);
    return false;
}

void ArticleDialog::stop_batch() {
    const RunningBatch& batch = running_batch();
    // The pointer is null when no batch runs. The second test keeps a repeated request from being
    // logged twice.
    if (!batch.stop || batch.stop->requested())
        return;
    batch.stop->request();
    // Stays disabled for the rest of this batch; start_batch enables it for the next one.
    stop_button->setEnabled(false);
    m_context.run.log(QStringLiteral(
        "⏹ 停止を受け付けました。生成中の記事が終わりしだい停止します。"));
}

ArticleDialog* build_html_wizard(QWidget* window, QFrame* content, const DialogContext& context) {
    // The window given as parent owns the object, so the caller need not delete it.
    return new ArticleDialog(window, content, context);
}
