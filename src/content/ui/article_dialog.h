#pragma once

#include "content/article_batch.h"
#include "shell/dialog_context.h"

#include <QObject>
#include <QString>

class BrowseField;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class StatusLine;

// The article dialog ("HTML生成"): the keyword table, the start ID and the instruction text; its
// save and run buttons. Lives as long as its dialog window.
class ArticleDialog : public QObject {
    Q_OBJECT
public:
    // Fills `content`, the dialog window's content frame, from the stored settings.
    ArticleDialog(QWidget* window, QFrame* content, DialogContext context);

    // The save button: stores the three fields, trimmed, without checks, and saves the settings.
    void save_html_settings();
    // The run button: checks the fields, stores and saves them, and starts the article worker,
    // for one article or, with an end ID, for a batch.
    void run_h();
    // The stop button: the batch under way ends once its current article is done.
    void stop_batch();

    BrowseField* table_field = nullptr;
    QLineEdit* start_id_entry = nullptr;
    QLineEdit* end_id_entry = nullptr;
    QPlainTextEdit* prompt_text = nullptr;
    StatusLine* status = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* stop_button = nullptr;

private:
    // Each returns false when its worker could not be started (logged); the status line then says
    // so and the run button is back.
    bool start_single_run(const QString& start_id, const QString& instruction, const QString& claimed_id);
    bool start_batch(BatchPlan plan);

    DialogContext m_context;
};

// The builder TandrelApp::open_html_wizard hands to the dialog framework.
ArticleDialog* build_html_wizard(QWidget* window, QFrame* content, const DialogContext& context);
