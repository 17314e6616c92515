#include "posting_previews.h"

#include "article_preview.h"
#include "posting_dialog.h"
#include "thumbnail_preview_pane.h"

#include "core/article_files.h"
#include "core/settings_store.h"
#include "shell/dialog_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDynamicPropertyChangeEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

PostingPreviews::PostingPreviews(PostingDialog* dialog, DialogContext context)
    : QObject(dialog), m_dialog(dialog), m_context(std::move(context)) {
    PostingDialog& d = *dialog;
    connect(d.article_picker, &QComboBox::currentIndexChanged, this, &PostingPreviews::on_article_changed);
    const auto thumbnail_changed = [this] { on_thumbnail_choice_changed(); };
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             d.overlay_box, d.transparent_box, d.default_mode_button, d.select_mode_button, d.ai_mode_button})
        connect(button, &QAbstractButton::toggled, this, thumbnail_changed);
    for (QLineEdit* field : {d.image_path->entry(), d.width_field, d.height_field})
        connect(field, &QLineEdit::textChanged, this, thumbnail_changed);
    d.text_color_button->installEventFilter(this);
    d.bg_color_button->installEventFilter(this);
    on_article_changed();
}

bool PostingPreviews::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "color")
        on_thumbnail_choice_changed();
    return QObject::eventFilter(watched, event);
}

void PostingPreviews::on_article_changed() {
    PostingDialog& d = *m_dialog;
    m_title.clear();
    if (d.article_picker->currentIndex() < 0) {
        d.article_preview->show_notice({});
    } else {
        const QString path =
            QDir(article_folder(m_context.run.program_dir)).filePath(d.article_picker->currentText());
        const qint64 size = QFileInfo(path).size();
        if (size > max_previewed_article_bytes) {
            d.article_preview->show_notice(
                QStringLiteral("⚠️ 記事が大きすぎるため表示しません (%1 バイト)")
                    .arg(size));
        } else {
            const FileResult<std::optional<ArticleText>> article =
                title_and_body(path, max_previewed_article_bytes);
            if (!article.ok())
                d.article_preview->show_notice(
                    QStringLiteral("⚠️ 記事を読み込めません: %1").arg(*article.error));
            else if (!article.value)
                d.article_preview->show_notice(QStringLiteral("⚠️ 記事ファイルが空です"));
            else {
                m_title = article.value->title;
                d.article_preview->show_article(article.value->title, article.value->body);
            }
        }
    }
    show_post_texts_of_selection();
    on_thumbnail_choice_changed();
}

void PostingPreviews::show_post_texts(const QString& file_name, const PostTexts& texts) {
    m_post_texts.insert(file_name, texts);
    show_post_texts_of_selection();
}

void PostingPreviews::show_post_texts_of_selection() {
    QLabel* label = m_dialog->post_texts_label;
    const PostTexts texts = m_dialog->article_picker->currentIndex() < 0
                                ? PostTexts{}
                                : m_post_texts.value(m_dialog->article_picker->currentText());
    QStringList lines;
    if (!texts.slug.isEmpty())
        lines << QStringLiteral("🔗 スラッグ: %1").arg(texts.slug);
    if (!texts.excerpt.isEmpty())
        lines << QStringLiteral("📝 抜粋: %1").arg(texts.excerpt);
    label->setText(lines.join(QLatin1Char('\n')));
    label->setVisible(!lines.isEmpty());
}

void PostingPreviews::on_thumbnail_choice_changed() {
    PostingDialog& d = *m_dialog;
    ThumbnailChoice choice;
    choice.mode = d.image_mode();
    choice.chosen_path = d.image_path->entry()->text();
    choice.default_path = m_context.run.settings->text("DEFAULT_THUMBNAIL");
    choice.width = d.width_field->text();
    choice.height = d.height_field->text();
    choice.overlay = d.overlay_box->isChecked();
    choice.title = m_title;
    choice.text_colour = d.text_color_button->property("color").toString();
    choice.banner_colour = d.bg_color_button->property("color").toString();
    choice.transparent = d.transparent_box->isChecked();
    d.thumbnail_preview->show_choice(choice);
}
