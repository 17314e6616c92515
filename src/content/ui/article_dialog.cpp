#include "article_dialog.h"

#include "content/article_batch.h"
#include "content/article_claims.h"
#include "content/article_generator.h"
#include "content/article_run_check.h"
#include "core/hand_off.h"
#include "core/run_progress.h"
#include "core/settings_store.h"
#include "core/text_rules.h"
#include "dialog_pieces.h"
#include "shell/dialog_kit.h"
#include "shell/progress_ticker.h"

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

QLabel* add_label(const QString& text, QWidget* parent, QBoxLayout* layout) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(label);
    return label;
}

// A failure the run did not handle itself.
void report_failure(const RunContext& context, const QPointer<QObject>& dialog,
                    const QPointer<StatusLine>& status_line, const QString& error) {
    context.log(QStringLiteral("❌ 実行エラー: ") + error);
    context.hand_off->post(dialog, [status_line] {
        if (status_line)
            status_line->set_status(
                QStringLiteral(
                    "⚠️ エラーが発生しました。ログを確認してください。"),
                QStringLiteral("red"));
    });
}

// The batch under way, if any, and the article dialog that shows it: the one that started it, or
// one opened again while it runs. One batch at a time, as its dialog's run button stays disabled.
// UI thread only.
struct RunningBatch {
    std::shared_ptr<BatchStop> stop;
    QPointer<ArticleDialog> shown_in;
    QString status_text;                   // the last progress line, for a dialog opened again
    std::shared_ptr<RunProgress> progress; // its waits, for a dialog opened again
};

RunningBatch& running_batch() {
    static RunningBatch batch;
    return batch;
}

// Hands `update` to the dialog that shows the running batch, whichever that is by then. Tied to
// the main window, not to a dialog: the dialog may change while the batch runs.
void show_batch(const RunContext& context, const QPointer<QObject>& main_window,
                std::function<void(ArticleDialog&)> update) {
    context.hand_off->post(main_window, [update = std::move(update)] {
        if (ArticleDialog* dialog = running_batch().shown_in)
            update(*dialog);
    });
}

} // namespace

ArticleDialog::ArticleDialog(QWidget* window, QFrame* content, DialogContext context)
    : QObject(window), m_context(std::move(context)) {
    const SettingsStore& settings = *m_context.run.settings;
    auto* layout = qobject_cast<QVBoxLayout*>(content->layout());

    QLabel* table_label = add_label(QStringLiteral("生成用CSVファイル:"), content, layout);
    table_label->setFont(gothic_font(9, true));
    table_field = new BrowseField(QStringLiteral("参照"), BrowseField::Chooser::OpenFile,
                                  QStringLiteral("CSV files (*.csv)"), content);
    table_field->entry()->setText(settings.text("LAST_CSV"));
    name_field_after(table_label, table_field->entry());
    layout->addWidget(table_field);

    layout->addSpacing(10);
    QLabel* start_id_label = add_label(QStringLiteral("開始ID:"), content, layout);
    start_id_entry = new QLineEdit(settings.text("HTML_GEN_NEXT_ID"), content);
    set_entry_width_in_chars(start_id_entry, 10);
    name_field_after(start_id_label, start_id_entry);
    // The end ID of a batch stands beside the start ID; left empty, a run makes one article.
    auto* id_row = new QHBoxLayout;
    id_row->setSpacing(0);
    id_row->addWidget(start_id_entry);
    id_row->addSpacing(20);
    auto* end_id_label = new QLabel(QStringLiteral("終了ID（空欄=1件のみ）"), content);
    id_row->addWidget(end_id_label);
    id_row->addSpacing(5);
    end_id_entry = new QLineEdit(settings.text("HTML_GEN_END_ID"), content);
    set_entry_width_in_chars(end_id_entry, 10);
    name_field_after(end_id_label, end_id_entry);
    id_row->addWidget(end_id_entry);
    id_row->addStretch(1);
    layout->addLayout(id_row);

    layout->addSpacing(10);
    QLabel* prompt_label = add_label(QStringLiteral("プロンプト:"), content, layout);
    const ScrolledText prompt = create_scrolled_text(content, 15);
    prompt_text = prompt.text;
    set_field_text(prompt_text, settings.text("LAST_HTML_PROMPT"));
    name_field_after(prompt_label, prompt_text);
    layout->addWidget(prompt.frame, 1);

    status = new StatusLine(content);
    layout->addWidget(status);

    layout->addSpacing(15);
    save_button = make_plain_button(QStringLiteral("💾 設定を保存"), QStringLiteral("#f0f0f0"), content);
    layout->addWidget(save_button);
    run_button = make_run_button(QStringLiteral("🚀 HTML作成"), QStringLiteral("#2E7D32"), content);
    layout->addWidget(run_button);
    stop_button = make_plain_button(QStringLiteral("⏹ 停止"), QStringLiteral("#f0f0f0"), content);
    stop_button->setEnabled(false);
    layout->addWidget(stop_button);

    connect(save_button, &QPushButton::clicked, this, &ArticleDialog::save_html_settings);
    connect(run_button, &QPushButton::clicked, this, &ArticleDialog::run_h);
    connect(stop_button, &QPushButton::clicked, this, &ArticleDialog::stop_batch);

    // Opened again while a batch runs: this dialog shows it from now on and can stop it.
    RunningBatch& batch = running_batch();
    if (batch.stop) {
        batch.shown_in = this;
        run_button->setEnabled(false);
        stop_button->setEnabled(!batch.stop->requested());
        status->set_status(batch.status_text, QStringLiteral("blue"));
        show_run_progress(m_context.run, status, batch.progress);
    }
}

void ArticleDialog::save_html_settings() {
    SettingsStore& settings = *m_context.run.settings;
    settings.set_many({
        {"LAST_CSV", trim_text(table_field->entry()->text()).toStdString()},
        {"HTML_GEN_NEXT_ID", trim_text(start_id_entry->text()).toStdString()},
        {"LAST_HTML_PROMPT", trim_text(field_text(prompt_text)).toStdString()},
        {"HTML_GEN_END_ID", trim_text(end_id_entry->text()).toStdString()},
    });
    if (const std::optional<QString> error = settings.save_config_to_file())
        return report_failed_save(m_context.run.log, status, *error);
    status->set_status(QStringLiteral("✅ 設定を保存しました"), QStringLiteral("blue"));
}

void ArticleDialog::run_h() {
    const QString table_path = trim_text(table_field->entry()->text());
    const QString instruction = trim_text(field_text(prompt_text));
    const QString start_id = trim_text(start_id_entry->text());
    const QString end_id = trim_text(end_id_entry->text());

    std::optional<ArticleCheckFailure> failure =
        check_article_run(m_context.run.program_dir, table_path, start_id, instruction);
    IdRange batch_range;
    if (!failure && !end_id.isEmpty())
        failure = check_batch_end(m_context.run.program_dir, table_path, start_id, end_id, batch_range);
    const QString claimed_id = failure ? QString() : decimal_value(start_id);
    if (!failure && !claim_article_id(claimed_id))
        failure = ArticleCheckFailure{
            QStringLiteral("ID:%1 の記事は生成中です。完了までお待ちください。").arg(claimed_id),
            QStringLiteral("ID:%1 の記事は既に生成中です。").arg(claimed_id)};
    if (failure) {
        m_context.run.log(QStringLiteral("❌ HTML生成エラー: ") + failure->log_text);
        status->set_status(QStringLiteral("⚠️ エラー：") + failure->error_text,
                           QStringLiteral("red"));
        return;
    }

    SettingsStore& settings = *m_context.run.settings;
    settings.set_many({
        {"LAST_CSV", table_path.toStdString()},
        {"HTML_GEN_NEXT_ID", start_id.toStdString()},
        {"LAST_HTML_PROMPT", instruction.toStdString()},
        {"HTML_GEN_END_ID", end_id.toStdString()},
    });
    if (const std::optional<QString> error = settings.save_config_to_file()) {
        release_article_id(claimed_id);
        return report_failed_save(m_context.run.log, status, *error);
    }
    status->set_status(QStringLiteral("⏳ HTML作成中..."), QStringLiteral("blue"));
    run_button->setEnabled(false);
    // A batch keeps the table and the model saved here, whatever is saved while it runs.
    const bool started = batch_range.ids.isEmpty()
                             ? start_single_run(start_id, instruction, claimed_id)
                             : start_batch({batch_range.ids, batch_range.after, end_id, instruction,
                                            article_run_settings(m_context.run)});
    if (started)
        return;
    release_article_id(claimed_id);
    status->set_status(
        QStringLiteral("⚠️ エラーが発生しました。ログを確認してください。"),
        QStringLiteral("red"));
    run_button->setEnabled(true);
}

bool ArticleDialog::start_single_run(const QString& start_id, const QString& instruction,
                                     const QString& claimed_id) {
    // Taken here, on the UI thread: the worker's updates are dropped once the dialog is gone.
    const QPointer<QObject> dialog(this);
    const QPointer<StatusLine> status_line(status);
    const QPointer<QPushButton> button(run_button);
    const QPointer<QLineEdit> start_field(start_id_entry);
    auto run = [context = m_context.run, start_id, instruction, claimed_id, dialog, status_line, button,
                start_field] {
        const auto show_next_id = [&context, dialog, start_field](const QString& next_id) {
            context.hand_off->post(dialog, [start_field, next_id] {
                if (start_field)
                    start_field->setText(next_id);
            });
        };
        try {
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
            report_failure(context, dialog, status_line, QString::fromLocal8Bit(error.what()));
        } catch (...) {
            report_failure(context, dialog, status_line, QStringLiteral("unknown failure"));
        }
        release_article_id(claimed_id);
        context.hand_off->post(dialog, [button] {
            if (button)
                button->setEnabled(true);
        });
    };
    return start_logged_worker(m_context.run, start_shown_run(m_context.run, status), std::move(run));
}

bool ArticleDialog::start_batch(BatchPlan plan) {
    RunningBatch& batch = running_batch();
    batch =
        RunningBatch{std::make_shared<BatchStop>(), this, status->text(), start_shown_run(m_context.run, status)};
    stop_button->setEnabled(true);

    const QPointer<QObject> main_window = m_context.main_window.data();
    auto run = [context = m_context.run, plan = std::move(plan), stop = batch.stop, main_window] {
        BatchObserver observer;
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
            const QPointer<ArticleDialog> dialog = running_batch().shown_in;
            running_batch() = RunningBatch{};
            if (!dialog)
                return;
            if (!result)
                dialog->status->set_status(
                    QStringLiteral(
                        "⚠️ エラーが発生しました。ログを確認してください。"),
                    QStringLiteral("red"));
            else
                dialog->status->set_status(batch_end_text(*result),
                                           result->tally.written == result->tally.total
                                               ? QStringLiteral("blue")
                                               : QStringLiteral("red"));
            // The end ID the batch ran to is spent, as in the settings; one typed meanwhile stays.
            if (result && result->end == BatchResult::End::completed &&
                trim_text(dialog->end_id_entry->text()) == end_id)
                dialog->end_id_entry->clear();
            dialog->run_button->setEnabled(true);
            dialog->stop_button->setEnabled(false);
        });
    };
    if (start_logged_worker(m_context.run, batch.progress, std::move(run)))
        return true;
    running_batch() = RunningBatch{};
    stop_button->setEnabled(false);
    return false;
}

void ArticleDialog::stop_batch() {
    const RunningBatch& batch = running_batch();
    if (!batch.stop || batch.stop->requested())
        return;
    batch.stop->request();
    stop_button->setEnabled(false);
    m_context.run.log(QStringLiteral(
        "⏹ 停止を受け付けました。生成中の記事が終わりしだい停止します。"));
}

ArticleDialog* build_html_wizard(QWidget* window, QFrame* content, const DialogContext& context) {
    return new ArticleDialog(window, content, context);
}
