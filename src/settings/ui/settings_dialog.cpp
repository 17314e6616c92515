/*
 * Builds the settings form, fills it from the settings store and writes the fields back on save.
 * The model lists are filled separately: building the form or picking a folder starts a walk on
 * another thread, and its names replace the choices back on the UI thread unless a newer walk of
 * the same kind has begun. Until then a list has no selection and shows the stored name as its
 * placeholder, which counts as its value when saving. The password may also arrive late, so the
 * dialog remembers the text it last put in the field and compares against it to recognise an edit.
 */
#include "settings_dialog.h"

#include "settings/background_discovery.h"
#include "wheel_anywhere_body.h"

#include "core/settings_store.h"
#include "core/text_rules.h"
#include "platform/launcher_filters.h"
#include "shell/app_style.h"
#include "shell/browse_field.h"
#include "shell/form_rows.h"
#include "shell/run_button.h"
#include "shell/settings_save.h"
#include "shell/wheel_proof.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <utility>
#include <vector>

namespace {

// A read-only list without a selection shows its placeholder text, in the list's normal colour.
void show_without_selection(QComboBox* list, const QString& text) {
    list->setCurrentIndex(-1);
    list->setPlaceholderText(text);
}

QComboBox* read_only_list(const QString& accessible_name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setEditable(false);
    list->setAccessibleName(accessible_name);
    QPalette palette = list->palette();
    // Placeholder text has a palette role of its own, usually fainter; with the button text brush
    // a value that is merely shown looks like a chosen one.
    palette.setBrush(QPalette::PlaceholderText, palette.brush(QPalette::ButtonText));
    list->setPalette(palette);
    make_wheel_proof(list);
    return list;
}

// The names become the list's choices. The stored model is selected when it is among them, else
// the first name; with no names the list keeps showing what it showed.
void offer_models(QComboBox* list, const QStringList& names, const QString& stored) {
    // Read before clear(), which drops the selection. If "b" was selected and the new folder has
    // no models, "b" returns as the placeholder and is still what save stores.
    const QString shown = shown_text(list);
    list->clear();
    list->addItems(names);
    // With names a, b, c, a stored "b" selects index 1. A stored "x" selects index 0, so the next
    // save stores "a" unless another name is picked.
    if (const qsizetype stored_at = names.indexOf(stored); stored_at >= 0)
        list->setCurrentIndex(static_cast<int>(stored_at));
    else if (!names.isEmpty())
        list->setCurrentIndex(0);
    else
        show_without_selection(list, shown);
}

QString with_extra_filter(const char* filter, const char* extra) {
    QString filters = QString::fromUtf8(filter);
    // Qt separates file dialog filters with ";;", so "A (*.a)" and "B (*.b)" become "A (*.a);;B
    // (*.b)". An empty extra leaves the first filter alone, without a dangling separator.
    if (*extra)
        filters += QStringLiteral(";;") + QString::fromUtf8(extra);
    return filters;
}

// A label, and under it an entry named after it.
QLineEdit* add_entry(FormRows& rows, const QString& label_text, const QString& value, int label_above = 0) {
    rows.label(label_text, label_above);
    auto* entry = new QLineEdit(value);
    entry->setAccessibleName(label_text);
    rows.add(entry, 2, 2);
    return entry;
}

// A browse field under the label that names it; the label is the caller's, as its font varies.
BrowseField* add_browse(FormRows& rows, const QString& label_text, BrowseField::Chooser chooser,
                        const QString& filter, const QString& value, int gap) {
    auto* field = new BrowseField(QStringLiteral("選択"), chooser, filter);
    field->layout()->setSpacing(5);
    field->layout()->setContentsMargins(0, 0, 5, 0);
    field->entry()->setText(value);
    field->entry()->setAccessibleName(label_text);
    rows.add(field, gap, gap);
    return field;
}

QComboBox* add_list(FormRows& rows, const QString& label_text, int label_above) {
    QLabel* label = rows.label(label_text, label_above);
    auto* list = read_only_list(label_text, nullptr);
    // On Linux a screen reader names a list by its label (the label's buddy), not by its own name.
    name_field_after(label, list);
    rows.add(list, 2, 2);
    return list;
}

FormRows add_group(FormRows& rows, const QString& title, const QString& color) {
    auto* group = new QGroupBox(title);
    // Through the style sheet, so the title's font does not pass on to the rows inside.
    group->setStyleSheet(QStringLiteral("QGroupBox { font-family: \"MS Gothic\"; font-size: 10pt; "
                                        "font-weight: bold; } QGroupBox::title { color: %1; }")
                             .arg(color));
    return rows.nest(group, QMargins(15, 10, 15, 10), 10, 10);
}

} // namespace

// Without a selection currentText() is empty, so the placeholder stands in as the value. Both save
// and offer_models depend on this: reading currentText() directly would lose the stored model
// while a walk is running.
QString shown_text(const QComboBox* list) {
    return list->currentIndex() >= 0 ? list->currentText() : list->placeholderText();
}

SettingsDialog::SettingsDialog(QWidget* window, DialogContext context)
    : QObject(window), m_window(window), m_context(std::move(context)) {}

void SettingsDialog::update_ollama_lists(const QString& folder) {
    // Each call takes the next number and its callback keeps a copy. If folder A starts walk 1 and
    // folder B walk 2, A's names are dropped even when they arrive last, as 1 is no longer
    // current. The counter needs no lock because it is changed and compared on the UI thread.
    const int walk = ++m_ollama_walk;
    // Passing the dialog as the context means the callback is skipped once the dialog is
    // destroyed, so the captured pointer is not used after that.
    discover_models_in_background(ModelKind::ollama, folder, this, [this, walk](const QStringList& names) {
        if (walk != m_ollama_walk)
            return; // a later folder pick's walk decides
        // One walk serves both lists. The stored names are read when the walk delivers, not when
        // it starts, and each list looks for its own.
        offer_models(model_csv, names, m_context.run.settings->text("MODEL_CSV"));
        offer_models(model_html, names, m_context.run.settings->text("MODEL_HTML"));
    });
}

void SettingsDialog::update_swarm_list(const QString& folder) {
    // Counted apart from the Ollama walks, so a pick in one folder field does not discard names on
    // their way to the other.
    const int walk = ++m_swarm_walk;
    discover_models_in_background(ModelKind::swarm, folder, this, [this, walk](const QStringList& names) {
        if (walk != m_swarm_walk)
            return;
        offer_models(swarm_model, names, m_context.run.settings->text("SWARM_MODEL"));
    });
}

void SettingsDialog::save() {
    // Typed entries are trimmed. List texts are stored exactly as shown, because offer_models
    // finds a stored name again only if it matches in full.
    const auto entry = [](const QLineEdit* field) { return trim_text(field->text()).toStdString(); };
    const auto list = [](const QComboBox* field) { return shown_text(field).toStdString(); };
    // Each key must be the one build_settings_dialog reads for the same field; otherwise the saved
    // value would not come back when the dialog is next opened.
    SettingValues values{
        {"WORDPRESS_URL", entry(wordpress_url)},
        {"USERNAME", entry(username)},
        {"OLLAMA_URL", entry(ollama_url)},
        {"SWARM_URL", entry(swarm_url)},
        {"OLLAMA_MODEL_DIR", entry(ollama_model_dir->entry())},
        {"LMSTUDIO_URL", entry(lmstudio_url)},
        {"LMSTUDIO_MODEL", entry(lmstudio_model)},
        {"LMSTUDIO_EXE_PATH", entry(lmstudio_exe_path->entry())},
        {"SWARM_MODEL_DIR", entry(swarm_model_dir->entry())},
        {"SWARM_BAT_PATH", entry(swarm_bat_path->entry())},
        {"DEFAULT_THUMBNAIL", entry(default_thumbnail)},
        {"MODEL_CSV", list(model_csv)},
        {"MODEL_HTML", list(model_html)},
        {"AI_SERVICE_TYPE", list(ai_service_type)},
        {"SWARM_MODEL", list(swarm_model)},
    };
    // The comparison uses the untrimmed text. An untouched field leaves the key out altogether,
    // while clearing a password that was shown counts as a change and passes an empty value on.
    if (app_password->text() != m_password_shown)
        values.emplace_back("APP_PASSWORD", entry(app_password));
    // The new values are in effect either way; a file that could not be written keeps the dialog
    // open, so the person can try again.
    if (!store_and_save(m_context.run, nullptr, values))
        return;
    m_context.run.log(QStringLiteral("⚙ 設定を保存しました"));
    // Closing destroys this object at the next turn of the event loop; what is still needed is
    // taken first.
    const DialogContext context = m_context;
    // From here on only the local copy of the context is used, so the status refresh does not
    // depend on this object surviving the close.
    context.wizard_closed(m_window);
    context.update_ai_status_display();
}

void SettingsDialog::show_password(const QString& password) {
    app_password->setText(password);
    // Without this, save would mistake the text just shown for an edit and store it.
    m_password_shown = password;
}

void SettingsDialog::take_late_password(const QString& stored) {
    // An untouched field still equals the remembered text and takes the late answer; anything
    // typed in the meantime stays.
    if (app_password->text() == m_password_shown)
        app_password->setText(stored);
    // Updated even when typed text was kept, so save compares that text with the real stored
    // password: a different one is stored, an identical one is not.
    m_password_shown = stored;
}

SettingsDialog* build_settings_dialog(QWidget* window, const DialogContext& context) {
    auto* dialog = new SettingsDialog(window, context);
    const SettingsStore& settings = *context.run.settings;
    const auto stored = [&](const char* key) { return settings.text(key); };

    dialog->body = new WheelAnywhereBody(window);
    // The cast is unchecked and relies on the content frame having a QVBoxLayout. With another
    // kind of layout the calls below would be undefined behaviour.
    auto* content_layout = static_cast<QVBoxLayout*>(dialog->body->content()->layout());
    content_layout->setSpacing(0);
    FormRows rows(content_layout);

    FormRows wordpress = add_group(rows, QStringLiteral(" 🌐 WordPress設定 "), QStringLiteral("#2196F3"));
    dialog->wordpress_url = add_entry(wordpress, QStringLiteral("サイトURL"), stored("WORDPRESS_URL"));
    dialog->username = add_entry(wordpress, QStringLiteral("ユーザー名"), stored("USERNAME"));
    dialog->app_password = add_entry(wordpress, QStringLiteral("アプリパスワード"), {});
    dialog->app_password->setEchoMode(QLineEdit::Password);
    // The field must exist by now, since both the immediate value and the late one are written to
    // it. The immediate value goes through show_password so that take_late_password can later tell
    // whether the field was touched.
    dialog->show_password(context.run.settings->password_or_later(
        dialog, [dialog](const QString& stored) { dialog->take_late_password(stored); }));
    dialog->default_thumbnail =
        add_entry(wordpress, QStringLiteral("デフォルト画像パス"), stored("DEFAULT_THUMBNAIL"), 10);

    FormRows ollama = add_group(rows, QStringLiteral(" 🤖 Ollama 設定 "), QStringLiteral("#4CAF50"));
    dialog->ollama_url = add_entry(ollama, QStringLiteral("Ollama URL"), stored("OLLAMA_URL"));
    // Held in a variable because the same text serves as the visible label and as the field's
    // accessible name.
    const QString ollama_folder_label = QStringLiteral("モデルフォルダ (manifests/.../library)");
    ollama.label(ollama_folder_label, 10)->setFont(gothic_font(9, false));
    dialog->ollama_model_dir = add_browse(ollama, ollama_folder_label, BrowseField::Chooser::Folder, {},
                                          stored("OLLAMA_MODEL_DIR"), 2);
    dialog->model_csv = add_list(ollama, QStringLiteral("CSV生成用モデル"), 5);
    dialog->model_html = add_list(ollama, QStringLiteral("HTML生成用モデル"), 5);

    FormRows lmstudio = add_group(rows, QStringLiteral(" 🚀 LM Studio 設定 "), QStringLiteral("#673AB7"));
    dialog->lmstudio_url = add_entry(lmstudio, QStringLiteral("LM Studio API URL"), stored("LMSTUDIO_URL"));
    dialog->lmstudio_model = add_entry(lmstudio, QStringLiteral("使用モデル名 (LM Studioでロード中の名称)"),
                                       stored("LMSTUDIO_MODEL"), 5);
    const QString exe_label = QStringLiteral("LM Studio 起動パス (LM Studio.exe)");
    lmstudio.label(exe_label, 5);
    dialog->lmstudio_exe_path =
        add_browse(lmstudio, exe_label, BrowseField::Chooser::OpenFile,
                   with_extra_filter("EXE files (*.exe)", platform::extra_program_filter),
                   stored("LMSTUDIO_EXE_PATH"), 2);

    const QString service_label = QStringLiteral("使用するAIサービスを選択");
    QLabel* service_heading = rows.label(service_label, 10);
    service_heading->setFont(gothic_font(9, true));
    // Assembled by hand because add_list returns only the list, and this label needs its own font.
    dialog->ai_service_type = read_only_list(service_label, nullptr);
    name_field_after(service_heading, dialog->ai_service_type);
    dialog->ai_service_type->addItems({QStringLiteral("Ollama"), QStringLiteral("LM Studio")});
    // A stored value that is neither choice is shown, and saved back, as it is.
    const QString service = stored("AI_SERVICE_TYPE");
    // The match is exact: "LM Studio" selects index 1, while "lm studio" matches neither choice
    // and stays as the placeholder until the person picks one.
    if (const int at = dialog->ai_service_type->findText(service, Qt::MatchExactly); at >= 0)
        dialog->ai_service_type->setCurrentIndex(at);
    else
        show_without_selection(dialog->ai_service_type, service);
    rows.add(dialog->ai_service_type, 5, 5);

    FormRows swarm = add_group(rows, QStringLiteral(" 🎨 SwarmUI (画像生成) "), QStringLiteral("#FF9800"));
    dialog->swarm_url = add_entry(swarm, QStringLiteral("SwarmUI URL"), stored("SWARM_URL"));
    const QString swarm_folder_label = QStringLiteral("モデルフォルダ (Models/Stable-Diffusion)");
    swarm.label(swarm_folder_label, 10)->setFont(gothic_font(9, false));
    dialog->swarm_model_dir =
        add_browse(swarm, swarm_folder_label, BrowseField::Chooser::Folder, {}, stored("SWARM_MODEL_DIR"), 2);
    dialog->swarm_model = add_list(swarm, QStringLiteral("使用するモデルファイル"), 5);
    const QString bat_label = QStringLiteral("起動バッチ (launch-windows.bat)");
    swarm.label(bat_label, 10);
    dialog->swarm_bat_path = add_browse(swarm, bat_label, BrowseField::Chooser::OpenFile,
                                        with_extra_filter("BAT files (*.bat)", platform::extra_script_filter),
                                        stored("SWARM_BAT_PATH"), 0);

    dialog->save_button = make_run_button(
        QStringLiteral("💾 設定を保存"),
        {.background = QStringLiteral("#4CAF50"), .padded = false, .font = gothic_font(10, true)}, nullptr, 3,
        8);
    rows.add(dialog->save_button, 25, 25);
    rows.end();

    QObject::connect(dialog->save_button, &QPushButton::clicked, dialog, &SettingsDialog::save);
    // With the dialog as context object, Qt drops the connection when the dialog is destroyed, so
    // the lambda does not run on a dead pointer. The walk uses the folder now in the field, which
    // may not be saved yet.
    QObject::connect(dialog->ollama_model_dir, &BrowseField::chosen, dialog,
                     [dialog] { dialog->update_ollama_lists(dialog->ollama_model_dir->entry()->text()); });
    QObject::connect(dialog->swarm_model_dir, &BrowseField::chosen, dialog,
                     [dialog] { dialog->update_swarm_list(dialog->swarm_model_dir->entry()->text()); });

    // A list whose folder holds no models keeps showing the stored model, so saving other
    // settings does not blank it; so does every list while its folder is being walked.
    show_without_selection(dialog->model_csv, stored("MODEL_CSV"));
    show_without_selection(dialog->model_html, stored("MODEL_HTML"));
    show_without_selection(dialog->swarm_model, stored("SWARM_MODEL"));
    // Names are handed over through the event loop, so they arrive after this function has
    // returned and the placeholders above are in place. An empty stored folder yields no names,
    // and the lists then go on showing the stored models.
    dialog->update_ollama_lists(stored("OLLAMA_MODEL_DIR"));
    dialog->update_swarm_list(stored("SWARM_MODEL_DIR"));
    return dialog;
}
