#pragma once

#include "posting_previews.h"

#include "wordpress/posting_run.h"

#include "shell/dialog_context.h"

#include <QObject>
#include <QString>

#include <string>

class ArticlePreview;
class BrowseField;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class FormRows;
class StatusLine;
class ThumbnailPreviewPane;

// The posting dialog's widgets.
struct PostingUi {
    QRadioButton* publish_button = nullptr;
    QRadioButton* draft_button = nullptr;
    QRadioButton* future_button = nullptr;
    QComboBox* article_picker = nullptr;
    QLabel* previous_id_label = nullptr;
    QLabel* next_id_label = nullptr;
    ArticlePreview* article_preview = nullptr;
    QLabel* article_check_label = nullptr; // what the article check found in the selected article
    QLineEdit* year_field = nullptr;
    QComboBox* month_list = nullptr;
    QComboBox* day_list = nullptr;
    QComboBox* hour_list = nullptr;
    QComboBox* minute_list = nullptr;
    QCheckBox* series_box = nullptr;
    QSpinBox* series_count = nullptr;
    QSpinBox* series_interval = nullptr;
    QComboBox* series_unit = nullptr;
    QCheckBox* duplicate_box = nullptr;
    QCheckBox* english_slug_box = nullptr;
    QCheckBox* excerpt_box = nullptr;
    QLabel* post_texts_label = nullptr; // the slug and excerpt a run made for the selected article
    QCheckBox* overlay_box = nullptr;
    QCheckBox* alt_text_box = nullptr;
    QPushButton* text_color_button = nullptr;
    QPushButton* bg_color_button = nullptr;
    QCheckBox* transparent_box = nullptr;
    ThumbnailPreviewPane* thumbnail_preview = nullptr;
    QRadioButton* default_mode_button = nullptr;
    QRadioButton* select_mode_button = nullptr;
    QRadioButton* ai_mode_button = nullptr;
    BrowseField* image_path = nullptr;
    QLineEdit* width_field = nullptr;
    QLineEdit* height_field = nullptr;
    QPlainTextEdit* prompt_text = nullptr;
    StatusLine* status_line = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* post_button = nullptr;
};

// The posting dialog's widgets and handlers. It lives as a child of its dialog window and talks
// to no server: every run goes to post_to_wordpress with the values read at the click. Its previews
// hear of the rows only through preview_inputs_changed.
class PostingDialog : public QObject {
    Q_OBJECT
public:
    // Builds the rows in `content`; `window` is the dialog window.
    PostingDialog(QWidget* window, QFrame* content, DialogContext context);

    // The user picked an article: the next-ID label shows the digits after its "articles_".
    void on_file_select(int index);
    // Lets the user choose the colour stored under `key` ("TEXT_COLOR" or "BG_COLOR").
    void pick_col(const std::string& key, QPushButton* button);
    // Stores the posting choices and saves the settings file; false when the save failed.
    bool save_wp_settings();
    void run_post();

    // The checked radio button's value, or the stored value when none is checked.
    QString status_choice() const;
    QString image_mode() const;
    // What the previews show, as the rows stand.
    PreviewInputs preview_inputs() const;

    // The widgets, for tests and measurements to work them as a person would.
    const PostingUi& ui() const { return m_ui; }

Q_SIGNALS:
    // The picked article, or a row the thumbnail is drawn from, changed.
    void preview_inputs_changed(const PreviewInputs& inputs);

private:
    void fill_article_picker();
    void apply_preselection();
    void add_series_rows(FormRows& rows, QWidget* content);
    void add_thumbnail_rows(FormRows& rows, QWidget* box);
    // Tells the previews, and keeps telling them as the rows change.
    void follow_preview_inputs();
    PostingChoices choices_at_click() const;
    // Plans the series from the dialog and starts it, or says why not.
    void start_series(const PostingChoices& choices);

    DialogContext m_context;
    PostingUi m_ui;
    QButtonGroup* m_status_group;
    QButtonGroup* m_mode_group;
    QString m_stored_status;
    QString m_stored_mode;
    PostingPreviews* m_previews;
};

// The posting dialog's content, built into a dialog window that the application has opened.
PostingDialog* build_posting_dialog(QWidget* window, QFrame* content, const DialogContext& context);
