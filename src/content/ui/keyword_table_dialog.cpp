/*
 * Collects the prompt, the required words and the number limits for a keyword table run, saves
 * them and starts the run on a worker. get_current_settings reads the fields as trimmed texts and
 * store writes them to the settings. run_c hands the worker the prompt, the required words and the
 * file mode directly; the four numbers travel through the settings, so saving has to come before
 * the start. The worker posts its result to the status line, if that still exists.
 */
#include "keyword_table_dialog.h"

#include "content/keyword_table_generator.h"
#include "core/hand_off.h"
#include "core/settings_store.h"
#include "shell/dialog_worker.h"
#include "shell/field_width.h"
#include "shell/form_rows.h"
#include "shell/run_button.h"
#include "shell/settings_save.h"
#include "shell/status_line.h"
#include "shell/text_area.h"
#include "shell/wheel_proof.h"
#include "text_spin_box.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// One line of the count limits: the label, then its field.
void add_limit_row(const QString& text, QWidget* field, QGroupBox* frame, QVBoxLayout* layout) {
    // The label and the field belong to the frame, the row to the layout. The stretch at the end
    // takes up the spare width, so the field stays beside its label.
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(text, frame);
    name_field_after(label, field);
    row->addWidget(label);
    row->addWidget(field);
    row->addStretch(1);
    layout->addLayout(row);
}

// Used both for a run that returned false or threw and for a worker that could not be started.
QString failed_text() {
    return QStringLiteral("❌ CSV作成に失敗しました。ログを確認してください。");
}

// The stored value goes in as text and is read back as text. A typed number is not clamped to the
// range from 1 to `maximum`, which is why read_generation_counts does its own checks.
TextSpinBox* make_count_spin(int maximum, int width_in_chars, const QString& stored, QWidget* parent) {
    auto* spin = new TextSpinBox(1, maximum, parent);
    spin->set_width_in_chars(width_in_chars);
    spin->set_text_value(stored);
    make_wheel_proof(spin);
    return spin;
}

} // namespace

KeywordTableDialog::KeywordTableDialog(QWidget* window, QFrame* content, DialogContext context)
    : QObject(window), m_context(std::move(context)) {
    const SettingsStore& settings = *m_context.run.settings;
    // The content frame must already have a QVBoxLayout; the cast gives null for any other layout.
    FormRows rows(qobject_cast<QVBoxLayout*>(content->layout()));

    QLabel* prompt_label = rows.label(QStringLiteral("生成プロンプト:"));
    const ScrolledText prompt = create_scrolled_text(content, 6);
    prompt_text = prompt.text;
    // Six lines, however tall the window: only the article dialog's text area grows.
    prompt_text->setFixedHeight(prompt_text->minimumHeight());
    set_field_text(prompt_text, settings.text("LAST_PROMPT"));
    name_field_after(prompt_label, prompt_text);
    rows.add(prompt.frame);

    QLabel* categories_label = rows.label(QStringLiteral("必須カテゴリ (カンマ区切り / 最大3つ):"));
    required_categories_entry = new QLineEdit(settings.text("LAST_CAT_REQ"), content);
    name_field_after(categories_label, required_categories_entry);
    rows.add(required_categories_entry);

    QLabel* tags_label = rows.label(QStringLiteral("必須タグ (カンマ区切り / 最大3つ):"));
    required_tags_entry = new QLineEdit(settings.text("LAST_TAG"), content);
    name_field_after(tags_label, required_tags_entry);
    rows.add(required_tags_entry);

    limits_frame = new QGroupBox(QStringLiteral("詳細設定（数制限）"), content);
    auto* limits = new QVBoxLayout(limits_frame);
    limits->setContentsMargins(10, 10, 10, 10);
    gen_count_entry = new QLineEdit(settings.text("GEN_COUNT"), limits_frame);
    set_width_in_digits(gen_count_entry, 5);
    add_limit_row(QStringLiteral("生成する行数:"), gen_count_entry, limits_frame, limits);
    // The maximum has to agree with the range in the label: 3 for "1-3" here and for the tags, 5
    // for "1-5" at the keywords.
    categories_spin = make_count_spin(3, 5, settings.text("CAT_NUM_PER_LINE"), limits_frame);
    add_limit_row(QStringLiteral("1行あたりのカテゴリ数 (1-3 ※必須含む):"), categories_spin, limits_frame,
                  limits);
    // The other two take the toolkit's default width of 20 characters.
    keywords_spin = make_count_spin(5, 20, settings.text("KW_NUM_PER_LINE"), limits_frame);
    add_limit_row(QStringLiteral("1行あたりのキーワード数 (1-5):"), keywords_spin, limits_frame, limits);
    tags_spin = make_count_spin(3, 20, settings.text("TAG_NUM_PER_LINE"), limits_frame);
    add_limit_row(QStringLiteral("1行あたりのタグ数 (1-3 ※必須含む):"), tags_spin, limits_frame, limits);
    rows.add(limits_frame);

    overwrite_radio = new QRadioButton(QStringLiteral("新規に作成(既存ファイルを上書き)"), content);
    append_radio = new QRadioButton(QStringLiteral("追記(ID継続 / ファイルがない場合は新規作成)"), content);
    // Append is preselected at each opening, as the file mode is not among the stored settings.
    // The two buttons exclude each other because they share a parent.
    append_radio->setChecked(true);
    rows.add(overwrite_radio);
    rows.add(append_radio);

    status = new StatusLine(content);
    rows.add(status);

    save_button = make_plain_button(QStringLiteral("💾 設定を保存"), {}, content);
    rows.add(save_button);
    run_button = make_run_button(QStringLiteral("🚀 CSV作成"), {QStringLiteral("#0078D4")}, content);
    rows.add(run_button);
    rows.end();

    connect(save_button, &QPushButton::clicked, this, &KeywordTableDialog::save_settings);
    connect(run_button, &QPushButton::clicked, this, &KeywordTableDialog::run_c);
}

KeywordTableDialog::Values KeywordTableDialog::get_current_settings() const {
    // The values are filled in by position, so their order must match the members of Values. Two
    // texts swapped here would compile and end up under each other's settings keys.
    return {trim_text(field_text(prompt_text)),       trim_text(required_categories_entry->text()),
            trim_text(required_tags_entry->text()),   trim_text(gen_count_entry->text()),
            trim_text(categories_spin->text_value()), trim_text(keywords_spin->text_value()),
            trim_text(tags_spin->text_value())};
}

TableMode KeywordTableDialog::file_mode() const {
    // Overwriting needs its button checked; any other state falls back to append.
    return overwrite_radio->isChecked() ? TableMode::overwrite : TableMode::append;
}

bool KeywordTableDialog::store(const Values& values) {
    // The constructor reads the same keys, so a dialog opened later shows these values. The last
    // four are also the ones read_generation_counts uses, and a key renamed in one place must
    // change in the others.
    return store_and_save(m_context.run, status,
                          {
                              {"LAST_PROMPT", values.prompt.toStdString()},
                              {"LAST_CAT_REQ", values.required_categories.toStdString()},
                              {"LAST_TAG", values.required_tags.toStdString()},
                              {"GEN_COUNT", values.gen_count.toStdString()},
                              {"CAT_NUM_PER_LINE", values.categories_per_row.toStdString()},
                              {"KW_NUM_PER_LINE", values.keywords_per_row.toStdString()},
                              {"TAG_NUM_PER_LINE", values.tags_per_row.toStdString()},
                          });
}

void KeywordTableDialog::save_settings() {
    // After a failed save the status line keeps what store_and_save left there.
    if (!store(get_current_settings()))
        return;
    status->set_status(QStringLiteral("✅ 設定を保存しました"), QStringLiteral("blue"));
}

void KeywordTableDialog::run_c() {
    // Read once, so that the saved settings and the run's inputs come from the same state of the
    // form.
    const Values values = get_current_settings();
    const CsvRunInputs inputs{values.prompt, values.required_categories, values.required_tags, file_mode()};
    // Tested before store, so a click with an empty prompt leaves the settings untouched. The
    // numbers are not checked here.
    if (values.prompt.isEmpty()) {
        status->set_status(QStringLiteral("⚠️ プロンプトが空です"), QStringLiteral("red"));
        return;
    }
    // The run takes its numbers, server and model from the settings. Starting it after a failed
    // save could use values other than those on the form.
    if (!store(values))
        return;
    // The callback is optional and may be empty, and calling an empty std::function would throw.
    if (m_context.update_ai_status_display)
        m_context.update_ai_status_display();
    status->set_status(QStringLiteral("⚠️ CSV作成中..."), QStringLiteral("black"));
    run_button->setEnabled(false);

    // Taken here, on the UI thread: the worker's updates are dropped once the dialog is gone.
    const QPointer<QObject> dialog(this);
    const QPointer<StatusLine> status_line(status);
    // Holds copies of the context and the inputs, so closing the dialog or editing the form does
    // not affect a run under way.
    auto run = [context = m_context.run, inputs, dialog, status_line] {
        // Stays false when the run throws, so an exception ends in the failure text below.
        bool written = false;
        try {
            written = execute_csv_gen(context, inputs);
        } catch (...) {
            // Reported inside where it can be.
        }
        // Posted after success and failure alike, so an open dialog does not stay at the
        // in-progress text.
        context.hand_off->post(dialog, [status_line, written] {
            if (!status_line)
                return;
            if (written)
                status_line->set_status(QStringLiteral("✅ CSV作成が完了しました"), QStringLiteral("red"));
            else
                status_line->set_status(failed_text(), QStringLiteral("red"));
        });
    };
    // The returned flag is not needed: unlike an article run, this one holds no claim that a
    // failed start would have to release.
    start_button_run(m_context.run, this, status, run_button, failed_text(), std::move(run));
}

KeywordTableDialog* build_csv_wizard(QWidget* window, QFrame* content, const DialogContext& context) {
    // Owned by the window it is given as parent, so the caller need not delete it.
    return new KeywordTableDialog(window, content, context);
}
