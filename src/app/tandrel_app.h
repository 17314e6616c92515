#pragma once

#include "content/keyword_table_generator.h"
#include "core/activity_log.h"
#include "core/hand_off.h"
#include "core/run_board.h"
#include "core/settings_store.h"
#include "shell/dialog_context.h"
#include "shell/wizard_window.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class MainWindow;

namespace platform {
class Clock;
class CredentialStore;
} // namespace platform

// The composition root: owns the settings store, the activity log and the hand-off, holds the
// main window and the dialog lock, and offers the operations the dialogs and workers share.
class TandrelApp {
public:
    // `program_dir` holds config.json and the work files; `credentials` may be null (no store).
    TandrelApp(MainWindow* main_window, QString program_dir, platform::Clock& clock,
               platform::CredentialStore* credentials);
    TandrelApp(const TandrelApp&) = delete;
    TandrelApp& operator=(const TandrelApp&) = delete;

    MainWindow* main_window() const { return m_main_window; }
    SettingsStore& settings() { return m_settings; }
    HandOff& hand_off() { return m_hand_off; }
    RunBoard& runs() { return m_runs; }
    platform::Clock& clock() { return m_clock; }
    const QString& program_dir() const { return m_program_dir; }
    // What the subsystems' dialogs need of the application, and what their runs need.
    DialogContext context();
    RunContext run_context();

    bool is_wizard_open = false;
    bool picker_active = false;

    void load_config();
    std::optional<QString> save_config_to_file();

    void setup_main_ui();
    void update_ai_status_display();
    void log(const QString& message);
    LogFn log_sink();
    void on_closing();

    bool check_lock();
    void set_wizard_position(QWidget* dialog, int width, int height);
    void wizard_closed(QWidget* dialog);

    void open_csv_wizard();
    void execute_csv_gen(const CsvRunInputs& inputs);
    void open_html_wizard();
    void execute_html_gen_logic(const QString& start_id, const QString& instruction);
    void open_wp_wizard();
    void open_settings();
    // Model discovery over `folder`, or over the stored OLLAMA_MODEL_DIR / SWARM_MODEL_DIR.
    QStringList get_ollama_models_from_path(const std::optional<QString>& folder = std::nullopt);
    QStringList get_swarm_models_from_path(const std::optional<QString>& folder = std::nullopt);

    // The steps every opener shares; `build` fills the content frame. Returns the new dialog, or
    // null when the lock was taken. A `build` that throws is logged; the half-built dialog stays
    // open, and its close box frees the lock as usual.
    WizardWindow* open_wizard(const QString& title, int width, int height,
                              const std::function<void(WizardWindow*, QFrame*)>& build);
    // The same, for a dialog that places its content frame itself.
    WizardWindow* open_wizard_window(const QString& title, int width, int height,
                                     const std::function<void(WizardWindow*)>& build);

private:
    QPointer<MainWindow> m_main_window;
    QString m_program_dir;
    platform::Clock& m_clock;
    HandOff m_hand_off;
    RunBoard m_runs;
    ActivityLog m_log;
    SettingsStore m_settings;
};
