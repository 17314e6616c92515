#pragma once

#include "core/keyword_table.h"
#include "shell/dialog_context.h"

#include <QObject>
#include <QString>

class QFrame;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class StatusLine;
class TextSpinBox;

// The keyword table dialog ("CSV生成"): the topic, the required categories and tags, the counts
// and the file mode; its save and run buttons. Lives as long as its dialog window.
class KeywordTableDialog : public QObject {
    Q_OBJECT
public:
    // The seven stored values, as the fields hold them, trimmed.
    struct Values {
        QString prompt;
        QString required_categories;
        QString required_tags;
        QString gen_count;
        QString categories_per_row;
        QString keywords_per_row;
        QString tags_per_row;
    };

    // Fills `content`, the dialog window's content frame, from the stored settings.
    KeywordTableDialog(QWidget* window, QFrame* content, DialogContext context);

    Values get_current_settings() const;
    TableMode file_mode() const;
    // The save button: stores the seven values and saves the settings.
    void save_settings();
    // The run button: checks the topic, stores and saves, and starts the keyword table worker.
    void run_c();

    QPlainTextEdit* prompt_text = nullptr;
    QLineEdit* required_categories_entry = nullptr;
    QLineEdit* required_tags_entry = nullptr;
    QGroupBox* limits_frame = nullptr;
    QLineEdit* gen_count_entry = nullptr;
    TextSpinBox* categories_spin = nullptr;
    TextSpinBox* keywords_spin = nullptr;
    TextSpinBox* tags_spin = nullptr;
    QRadioButton* overwrite_radio = nullptr;
    QRadioButton* append_radio = nullptr;
    StatusLine* status = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* run_button = nullptr;

private:
    // Puts the values into the store and saves it; false when the save failed.
    bool store(const Values& values);

    DialogContext m_context;
};

// The builder TandrelApp::open_csv_wizard hands to the dialog framework.
KeywordTableDialog* build_csv_wizard(QWidget* window, QFrame* content, const DialogContext& context);
