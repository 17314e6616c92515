/*
 * Builds the rows of the posting dialog, keeps the previews in step with them and turns their
 * state into one posting run or a series. The constructor fills the widgets from the settings, top
 * to bottom, and connects the previews last, when the inputs they read exist. A click on the post
 * button saves the settings, checks that an article is selected, and copies the widgets into a
 * PostingChoices for post_to_wordpress or, by way of plan_series, for post_series. The dialog may
 * close while a colour chooser is open or a run is under way, so code that continues afterwards
 * holds QPointers and copied pointers instead of relying on the dialog.
 */
#include "posting_dialog.h"

#include "article_preview.h"
#include "posting_previews.h"
#include "posting_runner.h"
#include "thumbnail_preview_pane.h"
#include "wordpress/posting_run.h"

#include "core/article_files.h"
#include "core/file_reading.h"
#include "core/hand_off.h"
#include "core/settings_store.h"
#include "core/text_rules.h"
#include "platform/clock.h"
#include "shell/app_style.h"
#include "shell/browse_field.h"
#include "shell/field_width.h"
#include "shell/form_rows.h"
#include "shell/native_dialogs.h"
#include "shell/progress_ticker.h"
#include "shell/run_button.h"
#include "shell/settings_save.h"
#include "shell/status_line.h"
#include "shell/text_area.h"
#include "shell/wheel_proof.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <chrono>

namespace {

QLabel* add_section_label(FormRows& rows, const QString& text, int above, int below) {
    QLabel* label = rows.label(text, above, below);
    label->setFont(gothic_font(10, true));
    return label;
}

// An editable list of the numbers `first` to `last` with `current` selected: 1, 12 and 3 give the
// months with March chosen. Typing is not held to that range, so a text such as 99 gets as far as
// PostDate::typed.
QComboBox* number_list(int first, int last, int current, const QString& unit, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setEditable(true);
    // Typed text is the value as it stands; Enter must not add it to the choices.
    list->setInsertPolicy(QComboBox::NoInsert);
    for (int number = first; number <= last; ++number)
        list->addItem(QString::number(number));
    // The item itself, not only the text, so the wheel and the popup start from it.
    list->setCurrentIndex(list->findText(QString::number(current)));
    set_width_in_average_chars(list, 3, 24);
    list->setAccessibleName(unit);
    return list;
}

// The property is the colour's real home: the previews and the chooser read it from there, and the
// style sheet only shows it. Setting both in one place keeps them from differing.
void paint_color_button(QPushButton* button, const QString& color) {
    button->setProperty("color", color);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg(color));
}

// Asks the context's clock, not Qt's, so that the dialog keeps the same time as the rest of the
// program. The clock has to count from the Unix epoch; Qt turns the milliseconds into local time.
QDateTime local_now(const platform::Clock& clock) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count());
}

// Takes "#" and exactly six hex digits: "#1a2B3c" passes, while "#fff", "red" and an empty text do
// not.
bool is_color_text(const QString& text) {
    static const QRegularExpression color(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return color.match(text).hasMatch();
}

} // namespace

// The dialog object is a child of the window and is deleted with it. `content` must come with a
// QVBoxLayout, into which all the rows go. `context` has been moved from by the time the body
// runs, so the body reads m_context.
PostingDialog::PostingDialog(QWidget* window, QFrame* content, DialogContext context)
    : QObject(window), m_context(std::move(context)) {
    SettingsStore& settings = *m_context.run.settings;
    PostingUi& ui = m_ui;
    auto* column = qobject_cast<QVBoxLayout*>(content->layout());
    // Rows state their own distances above and below, so the layout must add none.
    column->setSpacing(0);
    FormRows rows(column);

    // 1-2: post status.
    add_section_label(rows, QStringLiteral("投稿状態:"), 10, 5);
    // Kept beside the buttons: a stored value that matches none of them leaves all three
    // unchecked, and status_choice then returns this text, so saving does not replace it with
    // another status.
    m_stored_status = settings.text("LAST_WP_STATUS", QStringLiteral("draft"));
    m_status_group = new QButtonGroup(this);
    FormLine status_row = rows.line(0, 5);
    ui.publish_button = new QRadioButton(QStringLiteral("公開"), content);
    ui.draft_button = new QRadioButton(QStringLiteral("下書き"), content);
    ui.future_button = new QRadioButton(QStringLiteral("予約"), content);
    const std::pair<QRadioButton*, const char*> statuses[] = {
        {ui.publish_button, "publish"}, {ui.draft_button, "draft"}, {ui.future_button, "future"}};
    for (const auto& [button, value] : statuses) {
        // The value that is stored and sent, kept apart from the label the user sees;
        // status_choice reads it back.
        button->setProperty("value", QString::fromLatin1(value));
        button->setChecked(m_stored_status == QLatin1StringView(value));
        m_status_group->addButton(button);
        status_row.add(button).gap(20);
    }

    // 3-6: the article and the IDs.
    QLabel* picker_label = add_section_label(rows, QStringLiteral("投稿予定の記事:"), 15, 5);
    ui.article_picker = new QComboBox(content);
    // On Linux a screen reader names a list by its label (the label's buddy), not by its own name.
    name_field_after(picker_label, ui.article_picker);
    make_wheel_proof(ui.article_picker);
    rows.add(ui.article_picker, 0, 5);
    // Both labels start empty, as apply_preselection sets their texts.
    ui.previous_id_label = add_section_label(rows, {}, 20, 5);
    ui.next_id_label = add_section_label(rows, {}, 0, 15);
    for (QLabel* label : {ui.previous_id_label, ui.next_id_label})
        label->setStyleSheet(QStringLiteral("color: blue;"));
    ui.article_preview = new ArticlePreview(content);
    rows.add(ui.article_preview);
    ui.article_check_label = new QLabel(content);
    ui.article_check_label->setWordWrap(true);
    // Left to itself, a label guesses whether its text is markup. As plain text, a title or model
    // answer that contains tags shows them as characters; the same goes for the label below.
    ui.article_check_label->setTextFormat(Qt::PlainText);
    ui.article_check_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui.article_check_label->setAccessibleName(QStringLiteral("記事の確認"));
    ui.article_check_label->hide();
    rows.add(ui.article_check_label);
    ui.post_texts_label = new QLabel(content);
    ui.post_texts_label->setWordWrap(true);
    ui.post_texts_label->setTextFormat(Qt::PlainText);
    ui.post_texts_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui.post_texts_label->setAccessibleName(QStringLiteral("スラッグと抜粋"));
    ui.post_texts_label->hide();
    rows.add(ui.post_texts_label);
    // Must come before the preselection, which searches the items added here.
    fill_article_picker();
    apply_preselection();
    // `activated` reports only what the user picks. Code that sets the index has to update the ID
    // label itself, as apply_preselection does.
    connect(ui.article_picker, &QComboBox::activated, this, &PostingDialog::on_file_select);

    // 7-8: date and time, read once from the local clock.
    add_section_label(rows, QStringLiteral("投稿日時:"), 15, 5);
    // One reading serves all five fields. Separate readings around midnight could pair 23:59 with
    // the date of the following day.
    const QDateTime now = local_now(*m_context.run.clock);
    FormLine date_row = rows.line(0, 5);
    ui.year_field = new QLineEdit(QString::number(now.date().year()), content);
    set_width_in_average_chars(ui.year_field, 6);
    ui.year_field->setAccessibleName(QStringLiteral("年"));
    ui.month_list = number_list(1, 12, now.date().month(), QStringLiteral("月"), content);
    ui.day_list = number_list(1, 31, now.date().day(), QStringLiteral("日"), content);
    ui.hour_list = number_list(0, 23, now.time().hour(), QStringLiteral("時"), content);
    ui.minute_list = number_list(0, 59, now.time().minute(), QStringLiteral("分"), content);
    const std::pair<QWidget*, const char16_t*> date_parts[] = {{ui.year_field, u"年"},
                                                               {ui.month_list, u"月"},
                                                               {ui.day_list, u"日"},
                                                               {ui.hour_list, u"時"},
                                                               {ui.minute_list, u"分"}};
    for (const auto& [field, unit] : date_parts) {
        auto* unit_label = new QLabel(QString::fromUtf16(unit), content);
        name_field_after(unit_label, field);
        date_row.add(field).add(unit_label);
        if (field != ui.minute_list)
            date_row.gap(5);
    }
    add_series_rows(rows, content);

    // 9-18: the thumbnail box.
    add_section_label(rows, QStringLiteral("サムネイル設定"), 20, 5);
    auto* box = new QFrame(content);
    box->setFrameStyle(QFrame::Box | QFrame::Plain);
    FormRows inner = rows.nest(box, QMargins(15, 15, 15, 15), 0, 5);
    add_thumbnail_rows(inner, box);

    // 19-21: status line and buttons.
    ui.status_line = new StatusLine(content);
    rows.add(ui.status_line, 5, 5);
    ui.save_button = make_plain_button(QStringLiteral("💾 投稿設定を保存"),
                                       {.background = QStringLiteral("#f0f0f0"), .padded = false}, content);
    rows.add(ui.save_button, 10, 10);
    ui.post_button = make_run_button(
        QStringLiteral("🚀 WordPressに投稿"),
        {.background = QStringLiteral("#FF9800"), .padded = false, .font = gothic_font(9, true)}, content);
    rows.add(ui.post_button, 0, 10);
    rows.end();
    connect(ui.save_button, &QPushButton::clicked, this, [this] { save_wp_settings(); });
    connect(ui.post_button, &QPushButton::clicked, this, &PostingDialog::run_post);
    // Created once all the rows are there, since it is given four of their widgets and receives
    // its first inputs from the call that follows.
    m_previews = new PostingPreviews(
        {ui.article_preview, ui.article_check_label, ui.post_texts_label, ui.thumbnail_preview}, m_context,
        this);
    follow_preview_inputs();
}

// A series of scheduled posts from the selected article on, and the duplicate check. Left alone,
// a click posts one article, as the rows above describe it.
void PostingDialog::add_series_rows(FormRows& rows, QWidget* content) {
    PostingUi& ui = m_ui;
    FormLine series_row = rows.line(0, 5);
    ui.series_box = new QCheckBox(QStringLiteral("連続予約投稿"), content);
    ui.series_box->setAccessibleName(ui.series_box->text());
    auto* count_label = new QLabel(QStringLiteral("件数"), content);
    ui.series_count = new QSpinBox(content);
    // From 1 up, as is the interval: a series has at least one post, and an interval of 0 would
    // put no time between its posts.
    ui.series_count->setRange(1, 999);
    ui.series_count->setValue(3);
    ui.series_count->setAccessibleName(count_label->text());
    count_label->setBuddy(ui.series_count);
    auto* interval_label = new QLabel(QStringLiteral("間隔"), content);
    ui.series_interval = new QSpinBox(content);
    ui.series_interval->setRange(1, 999);
    ui.series_interval->setValue(1);
    ui.series_interval->setAccessibleName(interval_label->text());
    interval_label->setBuddy(ui.series_interval);
    ui.series_unit = new QComboBox(content);
    // The unit travels as the item's data, not as its label or position; start_series turns the
    // number back into an IntervalUnit.
    ui.series_unit->addItem(QStringLiteral("時間"), QVariant::fromValue(int(IntervalUnit::hours)));
    ui.series_unit->addItem(QStringLiteral("日"), QVariant::fromValue(int(IntervalUnit::days)));
    // Index 1 is the day, so ticking the box and changing nothing else asks for 3 posts at
    // intervals of 1 day.
    ui.series_unit->setCurrentIndex(1);
    ui.series_unit->setAccessibleName(QStringLiteral("間隔の単位"));
    make_wheel_proof(ui.series_unit);
    series_row.add(ui.series_box)
        .add(count_label, 15)
        .add(ui.series_count, 5)
        .add(interval_label, 15)
        .add(ui.series_interval, 5)
        .add(ui.series_unit, 5);

    ui.duplicate_box = new QCheckBox(QStringLiteral("重複チェック"), content);
    ui.duplicate_box->setAccessibleName(ui.duplicate_box->text());
    ui.duplicate_box->setToolTip(
        QStringLiteral("同じタイトルの記事がサイトにあるときは投稿の前に確認します"));
    // On when the settings say nothing. The two boxes after it, which have the AI write a slug or
    // an excerpt, are off in that case.
    ui.duplicate_box->setChecked(m_context.run.settings->flag("WP_DUPLICATE_CHECK", true));
    ui.english_slug_box = new QCheckBox(QStringLiteral("英語スラッグ"), content);
    ui.english_slug_box->setAccessibleName(ui.english_slug_box->text());
    ui.english_slug_box->setToolTip(QStringLiteral("記事のアドレスに使う英語のスラッグをAIで作ります"));
    ui.english_slug_box->setChecked(m_context.run.settings->flag("WP_ENGLISH_SLUG", false));
    ui.excerpt_box = new QCheckBox(QStringLiteral("抜粋を生成"), content);
    ui.excerpt_box->setAccessibleName(ui.excerpt_box->text());
    ui.excerpt_box->setToolTip(QStringLiteral("記事の要約（120文字以内）をAIで作り、抜粋として送ります"));
    ui.excerpt_box->setChecked(m_context.run.settings->flag("WP_GENERATE_EXCERPT", false));
    FormLine checks_row = rows.line();
    for (QCheckBox* check : {ui.duplicate_box, ui.english_slug_box, ui.excerpt_box})
        checks_row.add(check).gap(15);
}

// The overlay and its colours, the preview, the picture's source and the AI picture's size and prompt.
void PostingDialog::add_thumbnail_rows(FormRows& rows, QWidget* box) {
    const SettingsStore& settings = *m_context.run.settings;
    PostingUi& ui = m_ui;
    ui.overlay_box = new QCheckBox(QStringLiteral("画像にタイトル名を入れる"), box);
    ui.overlay_box->setFont(gothic_font(9, true));
    ui.overlay_box->setStyleSheet(QStringLiteral("color: black;"));
    ui.overlay_box->setChecked(settings.flag("USE_OVERLAY", true));
    ui.alt_text_box = new QCheckBox(QStringLiteral("代替テキスト"), box);
    ui.alt_text_box->setAccessibleName(ui.alt_text_box->text());
    ui.alt_text_box->setToolTip(
        QStringLiteral("アップロードした画像の代替テキストに記事のタイトルを設定します"));
    ui.alt_text_box->setFont(gothic_font(9, true));
    ui.alt_text_box->setStyleSheet(QStringLiteral("color: black;"));
    ui.alt_text_box->setChecked(settings.flag("WP_IMAGE_ALT_TEXT", true));
    rows.line().add(ui.overlay_box).add(ui.alt_text_box, 15);

    FormLine color_row = rows.line(5);
    auto* text_label = new QLabel(QStringLiteral("文字:"), box);
    auto* bg_label = new QLabel(QStringLiteral("背景:"), box);
    ui.text_color_button = new QPushButton(box);
    ui.bg_color_button = new QPushButton(box);
    ui.transparent_box = new QCheckBox(QStringLiteral("背景半透明"), box);
    // The casts give the list a single element type, which cannot be deduced from a mix of label
    // and check box pointers.
    for (QWidget* widget : {static_cast<QWidget*>(text_label), static_cast<QWidget*>(bg_label),
                            static_cast<QWidget*>(ui.transparent_box)})
        widget->setFont(gothic_font(8, false));
    // The buttons show a colour and no text, so a screen reader has nothing to read out unless
    // they are named.
    ui.text_color_button->setAccessibleName(text_label->text());
    ui.bg_color_button->setAccessibleName(bg_label->text());
    for (QPushButton* button : {ui.text_color_button, ui.bg_color_button})
        set_width_in_average_chars(button, 3);
    // pick_col stores a new colour under the same key as soon as it is chosen, which is why
    // save_wp_settings does not list the two colours.
    paint_color_button(ui.text_color_button, settings.text("TEXT_COLOR", QStringLiteral("#ffffff")));
    paint_color_button(ui.bg_color_button, settings.text("BG_COLOR", QStringLiteral("#000000")));
    ui.transparent_box->setChecked(settings.flag("BG_TRANSPARENT", false));
    color_row.add(text_label)
        .add(ui.text_color_button, 2)
        .add(bg_label, 10)
        .add(ui.bg_color_button, 2)
        .gap(2)
        .add(ui.transparent_box, 5)
        .gap(5);
    ui.thumbnail_preview = new ThumbnailPreviewPane(m_context.run.hand_off, box);
    rows.add(ui.thumbnail_preview, 10, 10);
    connect(ui.text_color_button, &QPushButton::clicked, this,
            [this] { pick_col("TEXT_COLOR", m_ui.text_color_button); });
    connect(ui.bg_color_button, &QPushButton::clicked, this,
            [this] { pick_col("BG_COLOR", m_ui.bg_color_button); });

    // As with the status, a stored mode that matches no button is kept, and image_mode returns it
    // until the user picks one.
    m_stored_mode = settings.text("LAST_WP_IMG_MODE", QStringLiteral("default"));
    m_mode_group = new QButtonGroup(this);
    ui.default_mode_button = new QRadioButton(QStringLiteral("デフォルト画像"), box);
    ui.select_mode_button = new QRadioButton(QStringLiteral("ファイルを選択"), box);
    ui.ai_mode_button = new QRadioButton(QStringLiteral("AI生成 (SwarmUI)"), box);
    const std::pair<QRadioButton*, const char*> modes[] = {
        {ui.default_mode_button, "default"}, {ui.select_mode_button, "select"}, {ui.ai_mode_button, "ai"}};
    for (const auto& [button, value] : modes) {
        button->setProperty("value", QString::fromLatin1(value));
        button->setChecked(m_stored_mode == QLatin1StringView(value));
        m_mode_group->addButton(button);
    }
    rows.add_at_left(ui.default_mode_button);

    FormLine select_row = rows.line(5, 5);
    // The path is not among the values save_wp_settings stores, so the "select" mode may come back
    // from the settings while its file does not.
    ui.image_path = new BrowseField(QStringLiteral("参照"), BrowseField::Chooser::OpenFile, {}, box);
    ui.image_path->entry()->setAccessibleName(ui.select_mode_button->text());
    set_width_in_average_chars(ui.image_path->entry(), 30);
    ui.image_path->layout()->setSpacing(5);
    select_row.add(ui.select_mode_button).add(ui.image_path, 5);

    rows.add_at_left(ui.ai_mode_button, 5, 5);

    FormLine size_row = rows.line(0, 5, 25);
    // Width and height stay text here: they are trimmed when saved and at the click, but not
    // checked for being numbers.
    ui.width_field = new QLineEdit(settings.text("IMG_WIDTH", QStringLiteral("1280")), box);
    ui.height_field = new QLineEdit(settings.text("IMG_HEIGHT", QStringLiteral("720")), box);
    ui.width_field->setAccessibleName(QStringLiteral("画像の幅"));
    ui.height_field->setAccessibleName(QStringLiteral("画像の高さ"));
    size_row.add(ui.width_field, 5)
        .add(new QLabel(QStringLiteral("x"), box), 5)
        .add(ui.height_field, 5)
        .gap(5);
    for (QLineEdit* field : {ui.width_field, ui.height_field})
        set_width_in_average_chars(field, 6);

    auto* prompt_label = new QLabel(QStringLiteral("画像生成プロンプト:"), box);
    prompt_label->setFont(gothic_font(8, false));
    prompt_label->setContentsMargins(25, 0, 0, 0);
    rows.add(prompt_label, 5, 2);
    const ScrolledText prompt = create_scrolled_text(box, 4);
    ui.prompt_text = prompt.text;
    set_field_text(ui.prompt_text, settings.text("LAST_IMG_PROMPT"));
    ui.prompt_text->setAccessibleName(prompt_label->text());
    prompt.frame->setContentsMargins(25, 0, 0, 0);
    rows.add(prompt.frame, 0, 5);
}

// Each change sends a complete snapshot of the inputs, so the receiver need not know which one
// moved. The colours are missing from the connections because a button gives no signal for its
// property; pick_col emits for them. The closing call gives the previews their starting state.
void PostingDialog::follow_preview_inputs() {
    connect(this, &PostingDialog::preview_inputs_changed, m_previews, &PostingPreviews::show_inputs);
    const auto changed = [this] { Q_EMIT preview_inputs_changed(preview_inputs()); };
    // Unlike `activated`, this signal also follows an index set by code.
    connect(m_ui.article_picker, &QComboBox::currentIndexChanged, this, changed);
    // The element type is spelled out because the list mixes check boxes and radio buttons.
    // Switching the mode toggles two radio buttons, the old and the new one, so the previews then
    // receive two snapshots.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             m_ui.overlay_box, m_ui.transparent_box, m_ui.default_mode_button, m_ui.select_mode_button,
             m_ui.ai_mode_button})
        connect(button, &QAbstractButton::toggled, this, changed);
    for (QLineEdit* field : {m_ui.image_path->entry(), m_ui.width_field, m_ui.height_field})
        connect(field, &QLineEdit::textChanged, this, changed);
    changed();
}

// With no article selected the article is left as PreviewInputs starts it. Path and sizes go as
// typed; choices_at_click trims the sizes, this does not.
PreviewInputs PostingDialog::preview_inputs() const {
    PreviewInputs inputs;
    if (m_ui.article_picker->currentIndex() >= 0)
        inputs.article = m_ui.article_picker->currentText();
    ThumbnailInputs& thumbnail = inputs.thumbnail;
    thumbnail.mode = image_mode();
    thumbnail.chosen_path = m_ui.image_path->entry()->text();
    thumbnail.width = m_ui.width_field->text();
    thumbnail.height = m_ui.height_field->text();
    thumbnail.overlay = m_ui.overlay_box->isChecked();
    thumbnail.text_colour = m_ui.text_color_button->property("color").toString();
    thumbnail.banner_colour = m_ui.bg_color_button->property("color").toString();
    thumbnail.transparent = m_ui.transparent_box->isChecked();
    return inputs;
}

// A folder that cannot be listed is logged and leaves the picker empty. The dialog still opens,
// and run_post refuses the click because nothing is selected.
void PostingDialog::fill_article_picker() {
    const FileResult<QStringList> names = article_listing(article_folder(m_context.run.program_dir));
    if (!names.ok()) {
        m_context.run.log(QStringLiteral("❌ 記事取得失敗: %1").arg(*names.error));
        return;
    }
    m_ui.article_picker->addItems(names.value);
}

// Offers the article that follows the last posted one. With 41 stored it looks for the file of 42:
// when found, it is selected and its ID shown; when missing, the label says it has not been
// created and nothing is selected. When no ID is stored, or the text is not all digits, the label
// keeps its dash.
void PostingDialog::apply_preselection() {
    const QString last = m_context.run.settings->text("LAST_POSTED_ID", QStringLiteral("なし"));
    m_ui.previous_id_label->setText(QStringLiteral("前回投稿ID: %1").arg(last));
    m_ui.next_id_label->setText(QStringLiteral("今回投稿予定ID: -"));
    // Filling an empty combo box makes its first item current. Undone here, or an article nobody
    // chose could be posted by a click.
    m_ui.article_picker->setCurrentIndex(-1);
    if (last == QStringLiteral("なし") || !is_decimal_digits(last))
        return;
    // Only reached with a text of digits, as nothing else has a successor.
    const QString next = decimal_successor(last);
    // The whole name has to match; a looser search for 42 could stop at the file of 142.
    const int index = m_ui.article_picker->findText(article_file_name(next), Qt::MatchExactly);
    if (index < 0) {
        m_ui.next_id_label->setText(QStringLiteral("今回投稿予定ID: (未作成)"));
        return;
    }
    m_ui.article_picker->setCurrentIndex(index);
    m_ui.next_id_label->setText(QStringLiteral("今回投稿予定ID: %1").arg(next));
}

// Only the label depends on this ID. A name without one is shown as unknown and stays selected,
// since choices_at_click hands on the file name and not the ID.
void PostingDialog::on_file_select(int index) {
    const std::optional<QString> id = article_id_loose(m_ui.article_picker->itemText(index));
    m_ui.next_id_label->setText(QStringLiteral("今回投稿予定ID: %1").arg(id ? *id : QStringLiteral("不明")));
}

// Lets the user choose a colour, stores it under `key` and repaints `button`. Events are still
// handled while the chooser is open, so a second click or the closing of the dialog can come in
// between. The flag turns the second click away, and it has to be cleared on every path, or no
// chooser would open again.
void PostingDialog::pick_col(const std::string& key, QPushButton* button) {
    // The flag itself lives outside the dialog. With the pointer copied, it can be cleared at the
    // end even when m_context no longer exists.
    bool* picker_active = m_context.picker_active;
    if (*picker_active)
        return;
    *picker_active = true;
    // The dialog may be closed while the chooser is open: keep what the rest needs out of it.
    SettingsStore* settings = m_context.run.settings;
    // Both turn null when their object is deleted, which is how the code after the chooser learns
    // what is still there.
    const QPointer<PostingDialog> dialog(this);
    const QPointer<QPushButton> target(button);
    const QString initial = button->property("color").toString();
    QString chosen;
    try {
        chosen = native_dialogs::color(button->window(), initial, QStringLiteral("色を選択"));
    } catch (...) {
        // A chooser that failed counts as no choice: the empty text does not pass is_color_text,
        // and control still reaches the line that clears the flag.
        chosen.clear();
    }
    if (is_color_text(chosen)) {
        // Goes through the copied pointer and touches no member, so the choice is kept even if the
        // dialog was closed in the meantime.
        settings->set(key, chosen.toStdString());
        // The previews hear of a colour that changed, and only while the dialog is there.
        if (target && target->property("color").toString() != chosen) {
            // Painted before the signal goes out, because preview_inputs reads the colour back
            // from the button.
            paint_color_button(target, chosen);
            if (dialog)
                Q_EMIT preview_inputs_changed(preview_inputs());
        }
    }
    *picker_active = false;
}

QString PostingDialog::status_choice() const {
    QAbstractButton* checked = m_status_group->checkedButton();
    return checked ? checked->property("value").toString() : m_stored_status;
}

QString PostingDialog::image_mode() const {
    QAbstractButton* checked = m_mode_group->checkedButton();
    return checked ? checked->property("value").toString() : m_stored_mode;
}

// False when the settings could not be saved, upon which run_post starts nothing. Sizes and prompt
// are trimmed exactly as in choices_at_click, so what is stored and what the run receives agree.
bool PostingDialog::save_wp_settings() {
    if (!store_and_save(m_context.run, m_ui.status_line,
                        {
                            {"LAST_WP_STATUS", status_choice().toStdString()},
                            {"LAST_WP_IMG_MODE", image_mode().toStdString()},
                            {"IMG_WIDTH", trim_text(m_ui.width_field->text()).toStdString()},
                            {"IMG_HEIGHT", trim_text(m_ui.height_field->text()).toStdString()},
                            {"LAST_IMG_PROMPT", trim_text(field_text(m_ui.prompt_text)).toStdString()},
                            {"USE_OVERLAY", m_ui.overlay_box->isChecked()},
                            {"BG_TRANSPARENT", m_ui.transparent_box->isChecked()},
                            {"WP_DUPLICATE_CHECK", m_ui.duplicate_box->isChecked()},
                            {"WP_ENGLISH_SLUG", m_ui.english_slug_box->isChecked()},
                            {"WP_GENERATE_EXCERPT", m_ui.excerpt_box->isChecked()},
                            {"WP_IMAGE_ALT_TEXT", m_ui.alt_text_box->isChecked()},
                        }))
        return false;
    m_ui.status_line->set_status(QStringLiteral("✅ 投稿設定を保存しました"), QStringLiteral("blue"));
    return true;
}

// Copies the widgets' state into plain values on the UI thread, because the worker that uses them
// must not read a widget. run_post makes sure beforehand that an article is selected; without one
// the file name would be empty.
PostingChoices PostingDialog::choices_at_click() const {
    PostingChoices choices;
    choices.file_name = m_ui.article_picker->currentText();
    choices.status = PostStatus::from_text(status_choice());
    choices.date =
        PostDate::typed(m_ui.year_field->text(), m_ui.month_list->currentText(), m_ui.day_list->currentText(),
                        m_ui.hour_list->currentText(), m_ui.minute_list->currentText());
    choices.img_mode = image_mode_from_text(image_mode());
    // The path goes as it stands in the field, while sizes and prompt are trimmed.
    choices.sel_path = m_ui.image_path->entry()->text();
    choices.use_overlay = m_ui.overlay_box->isChecked();
    choices.img_width = trim_text(m_ui.width_field->text());
    choices.img_height = trim_text(m_ui.height_field->text());
    choices.extra_prompt = trim_text(field_text(m_ui.prompt_text));
    choices.duplicate_check = m_ui.duplicate_box->isChecked();
    choices.english_slug = m_ui.english_slug_box->isChecked();
    choices.generate_excerpt = m_ui.excerpt_box->isChecked();
    choices.image_alt_text = m_ui.alt_text_box->isChecked();
    // The previews show what the run made, if the dialog is still open by then.
    const QPointer<QObject> previews = m_previews;
    // Copied out so that the callback captures no `this`: a run may call it after the dialog has
    // closed.
    HandOff* hand_off = m_context.run.hand_off;
    choices.on_post_texts = [hand_off, previews](const QString& file_name, const PostTexts& texts) {
        // The callback itself only posts; the label is updated in the inner function. File name
        // and texts are captured by value, since the references are good only during the call.
        hand_off->post(previews, [previews, file_name, texts] {
            static_cast<PostingPreviews*>(previews.data())->show_post_texts(file_name, texts);
        });
    };
    return choices;
}

// The settings are saved before the selection is checked, so they are kept even when the click is
// then refused for want of an article. That refusal takes the place of the message about the
// successful save.
void PostingDialog::run_post() {
    if (!save_wp_settings())
        return;
    if (m_ui.article_picker->currentIndex() < 0) {
        m_ui.status_line->set_status(QStringLiteral("❌ 記事ファイルが未選択です"), QStringLiteral("red"));
        return;
    }
    // The two ways differ in the number of posts, not in the choices: both take them from the
    // widgets at this moment, and both hand the run's progress to the status line.
    if (m_ui.series_box->isChecked())
        start_series(choices_at_click());
    else
        show_run_progress(m_context.run, m_ui.status_line, post_to_wordpress(m_context, choices_at_click()));
}

// Plans from the picker's names, in their order, and the selected position. With five articles,
// the third selected and a count of 3, it asks for the third, fourth and fifth. run_post has
// already ruled out an index of -1.
void PostingDialog::start_series(const PostingChoices& choices) {
    QStringList names;
    for (int i = 0; i < m_ui.article_picker->count(); ++i)
        names << m_ui.article_picker->itemText(i);
    // The time is read now and not taken from the opening of the dialog, which may have been hours
    // ago.
    SeriesPlanning planning =
        plan_series(choices, names, m_ui.article_picker->currentIndex(), m_ui.series_count->value(),
                    m_ui.series_interval->value(), IntervalUnit(m_ui.series_unit->currentData().toInt()),
                    local_now(*m_context.run.clock));
    // Without a plan there is a refusal, which goes both to the log and to the status line, and no
    // run is started.
    if (!planning.plan) {
        m_context.run.log(planning.refusal);
        m_ui.status_line->set_status(planning.refusal, QStringLiteral("red"));
        return;
    }
    show_run_progress(m_context.run, m_ui.status_line, post_series(m_context, std::move(*planning.plan)));
}

// The returned object belongs to `window` as its child, so the caller has nothing to delete.
PostingDialog* build_posting_dialog(QWidget* window, QFrame* content, const DialogContext& context) {
    return new PostingDialog(window, content, context);
}
