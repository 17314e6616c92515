#include "posting_dialog.h"

#include "article_preview.h"
#include "posting_runner.h"
#include "posting_previews.h"
#include "wordpress/posting_run.h"
#include "thumbnail_preview_pane.h"

#include "core/article_files.h"
#include "core/hand_off.h"
#include "core/settings_store.h"
#include "core/file_reading.h"
#include "core/text_rules.h"
#include "platform/clock.h"
#include "shell/dialog_kit.h"
#include "shell/native_dialogs.h"
#include "shell/progress_ticker.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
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

QLabel* section_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(gothic_font(10, true));
    return label;
}

// The width of `characters` average characters in the widget's font, as Tk sizes its fields.
int character_width(const QWidget* widget, int characters) {
    return QFontMetrics(widget->font()).averageCharWidth() * characters + 12;
}

QHBoxLayout* row(QVBoxLayout* column, int indent = 0) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->setSpacing(0);
    column->addLayout(layout);
    return layout;
}

QComboBox* number_list(int first, int last, int current, const QString& unit, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setEditable(true);
    // Typed text is the value as it stands; Enter must not add it to the choices.
    list->setInsertPolicy(QComboBox::NoInsert);
    for (int number = first; number <= last; ++number)
        list->addItem(QString::number(number));
    // The item itself, not only the text, so the wheel and the popup start from it.
    list->setCurrentIndex(list->findText(QString::number(current)));
    list->setFixedWidth(character_width(list, 3) + 24);
    list->setAccessibleName(unit);
    return list;
}

void paint_color_button(QPushButton* button, const QString& color) {
    button->setProperty("color", color);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg(color));
}

QDateTime local_now(const platform::Clock& clock) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count());
}

bool is_color_text(const QString& text) {
    static const QRegularExpression color(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return color.match(text).hasMatch();
}

} // namespace

PostingDialog::PostingDialog(QWidget* window, QFrame* content, DialogContext context)
    : QObject(window), m_context(std::move(context)) {
    SettingsStore& settings = *m_context.run.settings;
    auto* column = qobject_cast<QVBoxLayout*>(content->layout());
    column->setSpacing(0);

    // 1-2: post status.
    column->addSpacing(10);
    column->addWidget(section_label(QStringLiteral("投稿状態:"), content));
    column->addSpacing(5);
    m_stored_status = settings.text("LAST_WP_STATUS", QStringLiteral("draft"));
    m_status_group = new QButtonGroup(this);
    QHBoxLayout* status_row = row(column);
    publish_button = new QRadioButton(QStringLiteral("公開"), content);
    draft_button = new QRadioButton(QStringLiteral("下書き"), content);
    future_button = new QRadioButton(QStringLiteral("予約"), content);
    const std::pair<QRadioButton*, const char*> statuses[] = {
        {publish_button, "publish"}, {draft_button, "draft"}, {future_button, "future"}};
    for (const auto& [button, value] : statuses) {
        button->setProperty("value", QString::fromLatin1(value));
        button->setChecked(m_stored_status == QLatin1StringView(value));
        m_status_group->addButton(button);
        status_row->addWidget(button);
        status_row->addSpacing(20);
    }
    status_row->addStretch(1);
    column->addSpacing(5);

    // 3-6: the article and the IDs.
    column->addSpacing(15);
    column->addWidget(section_label(QStringLiteral("投稿予定の記事:"), content));
    column->addSpacing(5);
    article_picker = new QComboBox(content);
    article_picker->setAccessibleName(QStringLiteral("投稿予定の記事:"));
    make_wheel_proof(article_picker);
    column->addWidget(article_picker);
    column->addSpacing(5);
    column->addSpacing(20);
    previous_id_label = section_label({}, content);
    next_id_label = section_label({}, content);
    for (QLabel* label : {previous_id_label, next_id_label})
        label->setStyleSheet(QStringLiteral("color: blue;"));
    column->addWidget(previous_id_label);
    column->addSpacing(5);
    column->addWidget(next_id_label);
    column->addSpacing(15);
    article_preview = new ArticlePreview(content);
    column->addWidget(article_preview);
    post_texts_label = new QLabel(content);
    post_texts_label->setWordWrap(true);
    post_texts_label->setTextFormat(Qt::PlainText);
    post_texts_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    post_texts_label->setAccessibleName(QStringLiteral("スラッグと抜粋"));
    post_texts_label->hide();
    column->addWidget(post_texts_label);
    fill_article_picker();
    apply_preselection();
    connect(article_picker, &QComboBox::activated, this, &PostingDialog::on_file_select);

    // 7-8: date and time, read once from the local clock.
    column->addSpacing(15);
    column->addWidget(section_label(QStringLiteral("投稿日時:"), content));
    column->addSpacing(5);
    const QDateTime now = local_now(*m_context.run.clock);
    QHBoxLayout* date_row = row(column);
    year_field = new QLineEdit(QString::number(now.date().year()), content);
    year_field->setFixedWidth(character_width(year_field, 6));
    year_field->setAccessibleName(QStringLiteral("年"));
    month_list = number_list(1, 12, now.date().month(), QStringLiteral("月"), content);
    day_list = number_list(1, 31, now.date().day(), QStringLiteral("日"), content);
    hour_list = number_list(0, 23, now.time().hour(), QStringLiteral("時"), content);
    minute_list = number_list(0, 59, now.time().minute(), QStringLiteral("分"), content);
    const std::pair<QWidget*, const char16_t*> date_parts[] = {{year_field, u"年"},
                                                               {month_list, u"月"},
                                                               {day_list, u"日"},
                                                               {hour_list, u"時"},
                                                               {minute_list, u"分"}};
    for (const auto& [field, unit] : date_parts) {
        date_row->addWidget(field);
        date_row->addWidget(new QLabel(QString::fromUtf16(unit), content));
        if (field != minute_list)
            date_row->addSpacing(5);
    }
    date_row->addStretch(1);
    column->addSpacing(5);
    add_series_rows(column, content);

    // 9-18: the thumbnail box.
    column->addSpacing(20);
    column->addWidget(section_label(QStringLiteral("サムネイル設定"), content));
    column->addSpacing(5);
    auto* box = new QFrame(content);
    box->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(15, 15, 15, 15);
    inner->setSpacing(0);
    column->addWidget(box);
    column->addSpacing(5);

    overlay_box = new QCheckBox(QStringLiteral("画像にタイトル名を入れる"), box);
    overlay_box->setFont(gothic_font(9, true));
    overlay_box->setStyleSheet(QStringLiteral("color: black;"));
    overlay_box->setChecked(settings.flag("USE_OVERLAY", true));
    alt_text_box = new QCheckBox(QStringLiteral("代替テキスト"), box);
    alt_text_box->setAccessibleName(alt_text_box->text());
    alt_text_box->setToolTip(
        QStringLiteral("アップロードした画像の代替テキストに記事のタイトルを設定します"));
    alt_text_box->setFont(gothic_font(9, true));
    alt_text_box->setStyleSheet(QStringLiteral("color: black;"));
    alt_text_box->setChecked(settings.flag("WP_IMAGE_ALT_TEXT", true));
    QHBoxLayout* overlay_row = row(inner);
    overlay_row->addWidget(overlay_box);
    overlay_row->addSpacing(15);
    overlay_row->addWidget(alt_text_box);
    overlay_row->addStretch(1);

    inner->addSpacing(5);
    QHBoxLayout* color_row = row(inner);
    auto* text_label = new QLabel(QStringLiteral("文字:"), box);
    auto* bg_label = new QLabel(QStringLiteral("背景:"), box);
    text_color_button = new QPushButton(box);
    bg_color_button = new QPushButton(box);
    transparent_box = new QCheckBox(QStringLiteral("背景半透明"), box);
    for (QWidget* widget : {static_cast<QWidget*>(text_label), static_cast<QWidget*>(bg_label),
                            static_cast<QWidget*>(transparent_box)})
        widget->setFont(gothic_font(8, false));
    text_color_button->setAccessibleName(text_label->text());
    bg_color_button->setAccessibleName(bg_label->text());
    for (QPushButton* button : {text_color_button, bg_color_button})
        button->setFixedWidth(character_width(button, 3));
    paint_color_button(text_color_button, settings.text("TEXT_COLOR", QStringLiteral("#ffffff")));
    paint_color_button(bg_color_button, settings.text("BG_COLOR", QStringLiteral("#000000")));
    transparent_box->setChecked(settings.flag("BG_TRANSPARENT", false));
    color_row->addWidget(text_label);
    color_row->addSpacing(2);
    color_row->addWidget(text_color_button);
    color_row->addSpacing(10);
    color_row->addWidget(bg_label);
    color_row->addSpacing(2);
    color_row->addWidget(bg_color_button);
    color_row->addSpacing(2);
    color_row->addSpacing(5);
    color_row->addWidget(transparent_box);
    color_row->addSpacing(5);
    color_row->addStretch(1);
    inner->addSpacing(10);
    thumbnail_preview = new ThumbnailPreviewPane(m_context.run.hand_off, box);
    inner->addWidget(thumbnail_preview);
    inner->addSpacing(10);
    connect(text_color_button, &QPushButton::clicked, this,
            [this] { pick_col("TEXT_COLOR", text_color_button); });
    connect(bg_color_button, &QPushButton::clicked, this, [this] { pick_col("BG_COLOR", bg_color_button); });

    m_stored_mode = settings.text("LAST_WP_IMG_MODE", QStringLiteral("default"));
    m_mode_group = new QButtonGroup(this);
    default_mode_button = new QRadioButton(QStringLiteral("デフォルト画像"), box);
    select_mode_button = new QRadioButton(QStringLiteral("ファイルを選択"), box);
    ai_mode_button = new QRadioButton(QStringLiteral("AI生成 (SwarmUI)"), box);
    const std::pair<QRadioButton*, const char*> modes[] = {
        {default_mode_button, "default"}, {select_mode_button, "select"}, {ai_mode_button, "ai"}};
    for (const auto& [button, value] : modes) {
        button->setProperty("value", QString::fromLatin1(value));
        button->setChecked(m_stored_mode == QLatin1StringView(value));
        m_mode_group->addButton(button);
    }
    inner->addWidget(default_mode_button, 0, Qt::AlignLeft);

    inner->addSpacing(5);
    QHBoxLayout* select_row = row(inner);
    image_path = new BrowseField(QStringLiteral("参照"), BrowseField::Chooser::OpenFile, {}, box);
    image_path->entry()->setAccessibleName(select_mode_button->text());
    image_path->entry()->setFixedWidth(character_width(image_path->entry(), 30));
    image_path->layout()->setSpacing(5);
    select_row->addWidget(select_mode_button);
    select_row->addSpacing(5);
    select_row->addWidget(image_path);
    select_row->addStretch(1);
    inner->addSpacing(5);

    inner->addSpacing(5);
    inner->addWidget(ai_mode_button, 0, Qt::AlignLeft);

    inner->addSpacing(5);
    QHBoxLayout* size_row = row(inner, 25);
    width_field = new QLineEdit(settings.text("IMG_WIDTH", QStringLiteral("1280")), box);
    height_field = new QLineEdit(settings.text("IMG_HEIGHT", QStringLiteral("720")), box);
    width_field->setAccessibleName(QStringLiteral("画像の幅"));
    height_field->setAccessibleName(QStringLiteral("画像の高さ"));
    size_row->addSpacing(5);
    size_row->addWidget(width_field);
    size_row->addSpacing(5);
    size_row->addWidget(new QLabel(QStringLiteral("x"), box));
    size_row->addSpacing(5);
    size_row->addWidget(height_field);
    size_row->addSpacing(5);
    size_row->addStretch(1);
    for (QLineEdit* field : {width_field, height_field})
        field->setFixedWidth(character_width(field, 6));
    inner->addSpacing(5);

    inner->addSpacing(5);
    auto* prompt_label = new QLabel(QStringLiteral("画像生成プロンプト:"), box);
    prompt_label->setFont(gothic_font(8, false));
    prompt_label->setContentsMargins(25, 0, 0, 0);
    inner->addWidget(prompt_label);
    inner->addSpacing(2);
    const ScrolledText prompt = create_scrolled_text(box, 4);
    prompt_text = prompt.text;
    set_field_text(prompt_text, settings.text("LAST_IMG_PROMPT"));
    prompt_text->setAccessibleName(prompt_label->text());
    prompt.frame->setContentsMargins(25, 0, 0, 0);
    inner->addWidget(prompt.frame);
    inner->addSpacing(5);

    // 19-21: status line and buttons.
    column->addSpacing(5);
    status_line = new StatusLine(content);
    column->addWidget(status_line);
    column->addSpacing(5);
    column->addSpacing(10);
    save_button = new QPushButton(QStringLiteral("💾 投稿設定を保存"), content);
    save_button->setStyleSheet(QStringLiteral("QPushButton { background-color: #f0f0f0; }"));
    column->addWidget(save_button);
    column->addSpacing(10);
    post_button = new QPushButton(QStringLiteral("🚀 WordPressに投稿"), content);
    post_button->setFont(gothic_font(9, true));
    post_button->setStyleSheet(QStringLiteral("QPushButton { background-color: #FF9800; color: white; }"));
    post_button->setMinimumHeight(QFontMetrics(post_button->font()).lineSpacing() * 2 + 12);
    column->addWidget(post_button);
    column->addSpacing(10);
    column->addStretch(1);
    connect(save_button, &QPushButton::clicked, this, [this] { save_wp_settings(); });
    connect(post_button, &QPushButton::clicked, this, &PostingDialog::run_post);
    m_previews = new PostingPreviews(this, m_context);
}

// A series of scheduled posts from the selected article on, and the duplicate check. Left alone,
// a click posts one article, as the rows above describe it.
void PostingDialog::add_series_rows(QVBoxLayout* column, QWidget* content) {
    QHBoxLayout* series_row = row(column);
    series_box = new QCheckBox(QStringLiteral("連続予約投稿"), content);
    series_box->setAccessibleName(series_box->text());
    auto* count_label = new QLabel(QStringLiteral("件数"), content);
    series_count = new QSpinBox(content);
    series_count->setRange(1, 999);
    series_count->setValue(3);
    series_count->setAccessibleName(count_label->text());
    count_label->setBuddy(series_count);
    auto* interval_label = new QLabel(QStringLiteral("間隔"), content);
    series_interval = new QSpinBox(content);
    series_interval->setRange(1, 999);
    series_interval->setValue(1);
    series_interval->setAccessibleName(interval_label->text());
    interval_label->setBuddy(series_interval);
    series_unit = new QComboBox(content);
    series_unit->addItem(QStringLiteral("時間"), QVariant::fromValue(int(IntervalUnit::hours)));
    series_unit->addItem(QStringLiteral("日"), QVariant::fromValue(int(IntervalUnit::days)));
    series_unit->setCurrentIndex(1);
    series_unit->setAccessibleName(QStringLiteral("間隔の単位"));
    make_wheel_proof(series_unit);
    series_row->addWidget(series_box);
    series_row->addSpacing(15);
    series_row->addWidget(count_label);
    series_row->addSpacing(5);
    series_row->addWidget(series_count);
    series_row->addSpacing(15);
    series_row->addWidget(interval_label);
    series_row->addSpacing(5);
    series_row->addWidget(series_interval);
    series_row->addSpacing(5);
    series_row->addWidget(series_unit);
    series_row->addStretch(1);
    column->addSpacing(5);

    duplicate_box = new QCheckBox(QStringLiteral("重複チェック"), content);
    duplicate_box->setAccessibleName(duplicate_box->text());
    duplicate_box->setToolTip(QStringLiteral("同じタイトルの記事がサイトにあるときは投稿の前に確認します"));
    duplicate_box->setChecked(m_context.run.settings->flag("WP_DUPLICATE_CHECK", true));
    english_slug_box = new QCheckBox(QStringLiteral("英語スラッグ"), content);
    english_slug_box->setAccessibleName(english_slug_box->text());
    english_slug_box->setToolTip(QStringLiteral("記事のアドレスに使う英語のスラッグをAIで作ります"));
    english_slug_box->setChecked(m_context.run.settings->flag("WP_ENGLISH_SLUG", false));
    excerpt_box = new QCheckBox(QStringLiteral("抜粋を生成"), content);
    excerpt_box->setAccessibleName(excerpt_box->text());
    excerpt_box->setToolTip(QStringLiteral("記事の要約（120文字以内）をAIで作り、抜粋として送ります"));
    excerpt_box->setChecked(m_context.run.settings->flag("WP_GENERATE_EXCERPT", false));
    QHBoxLayout* checks_row = row(column);
    for (QCheckBox* check : {duplicate_box, english_slug_box, excerpt_box}) {
        checks_row->addWidget(check);
        checks_row->addSpacing(15);
    }
    checks_row->addStretch(1);
}

void PostingDialog::fill_article_picker() {
    const FileResult<QStringList> names = article_listing(article_folder(m_context.run.program_dir));
    if (!names.ok()) {
        m_context.run.log(QStringLiteral("❌ 記事取得失敗: %1").arg(*names.error));
        return;
    }
    article_picker->addItems(names.value);
}

void PostingDialog::apply_preselection() {
    const QString last = m_context.run.settings->text("LAST_POSTED_ID", QStringLiteral("なし"));
    previous_id_label->setText(QStringLiteral("前回投稿ID: %1").arg(last));
    next_id_label->setText(QStringLiteral("今回投稿予定ID: -"));
    article_picker->setCurrentIndex(-1);
    if (last == QStringLiteral("なし") || !is_decimal_digits(last))
        return;
    const QString next = decimal_successor(last);
    const int index = article_picker->findText(article_file_name(next), Qt::MatchExactly);
    if (index < 0) {
        next_id_label->setText(QStringLiteral("今回投稿予定ID: (未作成)"));
        return;
    }
    article_picker->setCurrentIndex(index);
    next_id_label->setText(QStringLiteral("今回投稿予定ID: %1").arg(next));
}

void PostingDialog::on_file_select(int index) {
    const std::optional<QString> id = article_id_loose(article_picker->itemText(index));
    next_id_label->setText(QStringLiteral("今回投稿予定ID: %1").arg(id ? *id : QStringLiteral("不明")));
}

void PostingDialog::pick_col(const std::string& key, QPushButton* button) {
    bool* picker_active = m_context.picker_active;
    if (*picker_active)
        return;
    *picker_active = true;
    // The dialog may be closed while the chooser is open: keep what the rest needs out of it.
    SettingsStore* settings = m_context.run.settings;
    const QPointer<QPushButton> target(button);
    const QString initial = button->property("color").toString();
    QString chosen;
    try {
        chosen = native_dialogs::color(button->window(), initial, QStringLiteral("色を選択"));
    } catch (...) {
        chosen.clear();
    }
    if (is_color_text(chosen)) {
        settings->set(key, chosen.toStdString());
        if (target)
            paint_color_button(target, chosen);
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

bool PostingDialog::save_wp_settings() {
    SettingsStore& settings = *m_context.run.settings;
    settings.set_many({
        {"LAST_WP_STATUS", status_choice().toStdString()},
        {"LAST_WP_IMG_MODE", image_mode().toStdString()},
        {"IMG_WIDTH", trim_text(width_field->text()).toStdString()},
        {"IMG_HEIGHT", trim_text(height_field->text()).toStdString()},
        {"LAST_IMG_PROMPT", trim_text(field_text(prompt_text)).toStdString()},
        {"USE_OVERLAY", overlay_box->isChecked()},
        {"BG_TRANSPARENT", transparent_box->isChecked()},
        {"WP_DUPLICATE_CHECK", duplicate_box->isChecked()},
        {"WP_ENGLISH_SLUG", english_slug_box->isChecked()},
        {"WP_GENERATE_EXCERPT", excerpt_box->isChecked()},
        {"WP_IMAGE_ALT_TEXT", alt_text_box->isChecked()},
    });
    if (const std::optional<QString> error = settings.save_config_to_file()) {
        report_failed_save(m_context.run.log, status_line, *error);
        return false;
    }
    status_line->set_status(QStringLiteral("✅ 投稿設定を保存しました"), QStringLiteral("blue"));
    return true;
}

PostingChoices PostingDialog::choices_at_click() const {
    PostingChoices choices;
    choices.file_name = article_picker->currentText();
    choices.status = PostStatus::from_text(status_choice());
    choices.date = PostDate::typed(year_field->text(), month_list->currentText(), day_list->currentText(),
                                   hour_list->currentText(), minute_list->currentText());
    choices.img_mode = image_mode_from_text(image_mode());
    choices.sel_path = image_path->entry()->text();
    choices.use_overlay = overlay_box->isChecked();
    choices.img_width = trim_text(width_field->text());
    choices.img_height = trim_text(height_field->text());
    choices.extra_prompt = trim_text(field_text(prompt_text));
    choices.duplicate_check = duplicate_box->isChecked();
    choices.english_slug = english_slug_box->isChecked();
    choices.generate_excerpt = excerpt_box->isChecked();
    choices.image_alt_text = alt_text_box->isChecked();
    // The previews show what the run made, if the dialog is still open by then.
    const QPointer<QObject> previews = m_previews;
    HandOff* hand_off = m_context.run.hand_off;
    choices.on_post_texts = [hand_off, previews](const QString& file_name, const PostTexts& texts) {
        hand_off->post(previews, [previews, file_name, texts] {
            static_cast<PostingPreviews*>(previews.data())->show_post_texts(file_name, texts);
        });
    };
    return choices;
}

void PostingDialog::run_post() {
    if (!save_wp_settings())
        return;
    if (article_picker->currentIndex() < 0) {
        status_line->set_status(QStringLiteral("❌ 記事ファイルが未選択です"), QStringLiteral("red"));
        return;
    }
    if (series_box->isChecked())
        start_series(choices_at_click());
    else
        show_run_progress(m_context.run, status_line, post_to_wordpress(m_context, choices_at_click()));
}

void PostingDialog::start_series(const PostingChoices& choices) {
    QStringList names;
    for (int i = 0; i < article_picker->count(); ++i)
        names << article_picker->itemText(i);
    SeriesPlanning planning = plan_series(
        choices, names, article_picker->currentIndex(), series_count->value(), series_interval->value(),
        IntervalUnit(series_unit->currentData().toInt()), local_now(*m_context.run.clock));
    if (!planning.plan) {
        m_context.run.log(planning.refusal);
        status_line->set_status(planning.refusal, QStringLiteral("red"));
        return;
    }
    show_run_progress(m_context.run, status_line, post_series(m_context, std::move(*planning.plan)));
}

PostingDialog* build_posting_dialog(QWidget* window, QFrame* content, const DialogContext& context) {
    return new PostingDialog(window, content, context);
}
