#pragma once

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
class QVBoxLayout;
class PostingPreviews;
class StatusLine;
class ThumbnailPreviewPane;

// The posting dialog's widgets and handlers. It lives as a child of its dialog window and talks
// to no server: every run goes to post_to_wordpress with the values read at the click.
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

    QRadioButton* publish_button;
    QRadioButton* draft_button;
    QRadioButton* future_button;
    QComboBox* article_picker;
    QLabel* previous_id_label;
    QLabel* next_id_label;
    ArticlePreview* article_preview;
    QLineEdit* year_field;
    QComboBox* month_list;
    QComboBox* day_list;
    QComboBox* hour_list;
    QComboBox* minute_list;
    QCheckBox* series_box;
    QSpinBox* series_count;
    QSpinBox* series_interval;
    QComboBox* series_unit;
    QCheckBox* duplicate_box;
    QCheckBox* english_slug_box;
    QCheckBox* excerpt_box;
    QLabel* post_texts_label; // the slug and excerpt a run made for the selected article
    QCheckBox* overlay_box;
    QCheckBox* alt_text_box;
    QPushButton* text_color_button;
    QPushButton* bg_color_button;
    QCheckBox* transparent_box;
    ThumbnailPreviewPane* thumbnail_preview;
    QRadioButton* default_mode_button;
    QRadioButton* select_mode_button;
    QRadioButton* ai_mode_button;
    BrowseField* image_path;
    QLineEdit* width_field;
    QLineEdit* height_field;
    QPlainTextEdit* prompt_text;
    StatusLine* status_line;
    QPushButton* save_button;
    QPushButton* post_button;

private:
    void fill_article_picker();
    void apply_preselection();
    void add_series_rows(QVBoxLayout* column, QWidget* content);
    PostingChoices choices_at_click() const;
    // Plans the series from the dialog and starts it, or says why not.
    void start_series(const PostingChoices& choices);

    DialogContext m_context;
    QButtonGroup* m_status_group;
    QButtonGroup* m_mode_group;
    QString m_stored_status;
    QString m_stored_mode;
    PostingPreviews* m_previews;
};

// The posting dialog's content, built into a dialog window that the application has opened.
PostingDialog* build_posting_dialog(QWidget* window, QFrame* content, const DialogContext& context);
