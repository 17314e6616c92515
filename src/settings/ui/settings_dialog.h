#pragma once

#include "shell/dialog_context.h"

#include <QObject>
#include <QPointer>
#include <QString>

class BrowseField;
class QComboBox;
class QLineEdit;
class QPushButton;
class WheelAnywhereBody;

// The settings dialog: every connection, path and model setting in one scrollable window. Its
// handlers work on its widgets; nothing reaches the settings store before `save`. It lives as a
// child of the dialog window. UI thread only.
class SettingsDialog : public QObject {
    Q_OBJECT
public:
    SettingsDialog(QWidget* window, DialogContext context);

    // Refresh the model lists from the models found in `folder`; the stored folder stays as it is.
    // The walk runs on a thread of its own and the lists change when it ends; until then they
    // keep what they show. Only the latest walk of each folder field counts.
    void update_ollama_lists(const QString& folder);
    void update_swarm_list(const QString& folder);
    // Stores the sixteen keys, saves, logs, closes the dialog and refreshes the AI status line.
    // When the settings file cannot be written the dialog stays open. The password is stored only
    // when the person changed what the field showed, so a field still waiting for the credential
    // store never overwrites (or removes) what the store holds.
    void save();
    // The credential store's answer, come after the dialog stopped waiting for it: the password
    // field shows it unless the person has changed the field meanwhile.
    void take_late_password(const QString& stored);
    // Puts `password` in the password field as the value the dialog shows there.
    void show_password(const QString& password);

    WheelAnywhereBody* body = nullptr;
    QLineEdit* wordpress_url = nullptr;
    QLineEdit* username = nullptr;
    QLineEdit* app_password = nullptr;
    QLineEdit* default_thumbnail = nullptr;
    QLineEdit* ollama_url = nullptr;
    BrowseField* ollama_model_dir = nullptr;
    QComboBox* model_csv = nullptr;
    QComboBox* model_html = nullptr;
    QLineEdit* lmstudio_url = nullptr;
    QLineEdit* lmstudio_model = nullptr;
    BrowseField* lmstudio_exe_path = nullptr;
    QComboBox* ai_service_type = nullptr;
    QLineEdit* swarm_url = nullptr;
    BrowseField* swarm_model_dir = nullptr;
    QComboBox* swarm_model = nullptr;
    BrowseField* swarm_bat_path = nullptr;
    QPushButton* save_button = nullptr;

private:
    QPointer<QWidget> m_window;
    DialogContext m_context;
    int m_ollama_walk = 0;
    int m_swarm_walk = 0;
    // What the dialog put in the password field: the stored password, or the empty stand-in
    // while the credential store has not answered.
    QString m_password_shown;
};

// Builds the settings dialog in `window` (already titled, placed and routed to wizard_closed):
// the scrollable body holding the content frame and every row, the wheel binding, and the model
// lists filled from the stored folders.
SettingsDialog* build_settings_dialog(QWidget* window, const DialogContext& context);

// A read-only list's text as shown: its selection, or, with none, the text it was left showing.
QString shown_text(const QComboBox* list);
