/*
 * Builds the article form inside a given frame and runs one article generation from it on a worker
 * thread. A click on the run button trims and checks the fields, claims the start ID, saves the
 * settings and only then starts the worker, which reads the table path and the model back from
 * those settings. Results travel the other way as calls posted through the hand-off, each guarded
 * by a weak pointer. The claim is held until the worker ends or the save fails.
 */
#include "article_dialog.h"

#include "article_claims.h"
#include "article_generator.h"
#include "article_run_check.h"
#include "core/hand_off.h"
#include "core/run_progress.h"
#include "core/settings_store.h"
#include "core/text_rules.h"
#include "dialog_pieces.h"
#include "shell/dialog_kit.h"
#include "shell/progress_ticker.h"
#include "worker_thread.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

QLabel* add_label(const QString& text, QWidget* parent, QBoxLayout* layout) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(label);
    return label;
}

// A failure the run did not handle itself.
void report_failure(const AppContext& context, const QPointer<QObject>& dialog,
                    const QPointer<StatusLine>& status_line, const QString& error) {
    context.log(QStringLiteral("❌ 実行エラー: ") + error);
    context.hand_off->post(dialog, [status_line] {
        // Tested when the posted call runs, not when it is posted: the status line may be
        // destroyed in between.
        if (status_line)
            status_line->set_status(
                QStringLiteral(
                    "⚠️ エラーが発生しました。ログを確認してください。"),
                QStringLiteral("red"));
    });
}

} // namespace

ArticleDialog::ArticleDialog(QWidget* window, QFrame* content, AppContext context)
    : QObject(window), m_context(std::move(context)) {
    const SettingsStore& settings = *m_context.settings;
    // `content` must already carry a QVBoxLayout: the cast gives null for any other layout, and
    // the widgets below are added through it.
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
    layout->addWidget(start_id_entry, 0, Qt::AlignLeft);

    layout->addSpacing(10);
    QLabel* prompt_label = add_label(QStringLiteral("プロンプト:"), content, layout);
    const ScrolledText prompt = create_scrolled_text(content, 15);
    prompt_text = prompt.text;
    prompt_text->setPlainText(settings.text("LAST_HTML_PROMPT"));
    name_field_after(prompt_label, prompt_text);
    // The stretch factor 1 gives the prompt the spare height when the window grows.
    layout->addWidget(prompt.frame, 1);

    status = new StatusLine(content);
    layout->addWidget(status);

    layout->addSpacing(15);
    save_button = make_plain_button(QStringLiteral("💾 設定を保存"), QStringLiteral("#f0f0f0"), content);
    layout->addWidget(save_button);
    run_button = make_run_button(QStringLiteral("🚀 HTML作成"), QStringLiteral("#2E7D32"), content);
    layout->addWidget(run_button);

    connect(save_button, &QPushButton::clicked, this, &ArticleDialog::save_html_settings);
    connect(run_button, &QPushButton::clicked, this, &ArticleDialog::run_h);
}

// Stores the trimmed fields without checking them, so a half-filled form can be saved; the checks
// belong to run_h.
void ArticleDialog::save_html_settings() {
    SettingsStore& settings = *m_context.settings;
    settings.set_many({
        {"LAST_CSV", trim_text(table_field->entry()->text()).toStdString()},
        {"HTML_GEN_NEXT_ID", trim_text(start_id_entry->text()).toStdString()},
        {"LAST_HTML_PROMPT", trim_text(prompt_text->toPlainText()).toStdString()},
    });
    if (const std::optional<QString> error = settings.save_config_to_file())
        return report_failed_save(m_context.log, status, *error);
    status->set_status(QStringLiteral("✅ 設定を保存しました"), QStringLiteral("blue"));
}

void ArticleDialog::run_h() {
    const QString table_path = trim_text(table_field->entry()->text());
    const QString instruction = trim_text(prompt_text->toPlainText());
    const QString start_id = trim_text(start_id_entry->text());

    std::optional<ArticleCheckFailure> failure =
        check_article_run(m_context.program_dir, table_path, start_id, instruction);
    // Decimal form makes one claim of different spellings: "007" and "7" both claim "7". The
    // conversion waits for the checks, which have then proved the text to be digits.
    const QString claimed_id = failure ? QString() : decimal_value(start_id);
    // Claimed last, so a form refused by the checks leaves no claim behind. From here on, each way
    // out has to release the ID.
    if (!failure && !claim_article_id(claimed_id))
        failure = ArticleCheckFailure{
            QStringLiteral("ID:%1 の記事は生成中です。完了までお待ちください。").arg(claimed_id),
            QStringLiteral("ID:%1 の記事は既に生成中です。").arg(claimed_id)};
    if (failure) {
        m_context.log(QStringLiteral("❌ HTML生成エラー: ") + failure->log_text);
        status->set_status(QStringLiteral("⚠️ エラー：") + failure->error_text,
                           QStringLiteral("red"));
        return;
    }

    // Must come before the worker starts: the run takes its table from LAST_CSV, not from the
    // field.
    SettingsStore& settings = *m_context.settings;
    settings.set_many({
        {"LAST_CSV", table_path.toStdString()},
        {"HTML_GEN_NEXT_ID", start_id.toStdString()},
        {"LAST_HTML_PROMPT", instruction.toStdString()},
    });
    if (const std::optional<QString> error = settings.save_config_to_file()) {
        // No worker will start to release the ID, and a claim left here would refuse later runs
        // for it.
        release_article_id(claimed_id);
        return report_failed_save(m_context.log, status, *error);
    }
    status->set_status(QStringLiteral("⏳ HTML作成中..."), QStringLiteral("blue"));
    // Disabled only after the last early return, so a refused run leaves the button usable.
    run_button->setEnabled(false);

    // Taken here, on the UI thread: the worker's updates are dropped once the dialog is gone.
    const QPointer<QObject> dialog(this);
    const QPointer<StatusLine> status_line(status);
    const QPointer<QPushButton> button(run_button);
    const QPointer<QLineEdit> start_field(start_id_entry);
    // The worker may outlive the dialog, so it captures copies and weak pointers instead of
    // `this`. `progress` is initialised in the capture list, which means start_shown_run still
    // runs on the UI thread.
    start_worker([context = m_context, start_id, instruction, claimed_id, dialog, status_line, button,
                  start_field, progress = start_shown_run(m_context, status)] {
        // Declared outside the try block so that it spans the whole body, the failure reports and
        // the release included.
        const RunProgressScope run(progress);
        // Taking `context` by reference is enough here because the worker's own copy lives as long
        // as this body. The posted call runs later, so it copies `next_id`.
        const auto show_next_id = [&context, dialog, start_field](const QString& next_id) {
            context.hand_off->post(dialog, [start_field, next_id] {
                if (start_field)
                    start_field->setText(next_id);
            });
        };
        try {
            execute_html_gen_logic(context, start_id, instruction, show_next_id);
            context.hand_off->post(dialog, [status_line] {
                if (status_line)
                    status_line->set_status(QStringLiteral("✅ HTML作成が完了しました！"),
                                            QStringLiteral("red"));
            });
            context.log(QStringLiteral("✨ ID:%1 からのHTML生成が完了しました。").arg(start_id));
        } catch (const std::exception& error) {
            // Caught here so that control still reaches the release and the button below.
            report_failure(context, dialog, status_line, QString::fromLocal8Bit(error.what()));
        } catch (...) {
            report_failure(context, dialog, status_line, QStringLiteral("unknown failure"));
        }
        // Released before the button is enabled again; in the other order a quick click could be
        // refused because of this run's own claim.
        release_article_id(claimed_id);
        context.hand_off->post(dialog, [button] {
            if (button)
                button->setEnabled(true);
        });
    });
}

ArticleDialog* build_html_wizard(QWidget* window, QFrame* content, const AppContext& context) {
    return new ArticleDialog(window, content, context);
}
