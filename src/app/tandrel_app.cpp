#include "tandrel_app.h"

#include "content/article_generator.h"
#include "content/ui/article_dialog.h"
#include "content/ui/keyword_table_dialog.h"
#include "core/worker_start.h"
#include "main_window.h"
#include "platform/http_client.h"
#include "platform/process_launcher.h"
#include "settings/model_discovery.h"
#include "settings/ui/settings_dialog.h"
#include "shell/after_first_paint.h"
#include "shell/app_style.h"
#include "shell/log_view.h"
#include "shell/native_dialogs.h"
#include "shell/scroll_body.h"
#include "wordpress/ui/posting_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <exception>

namespace {

// More runs than a person starts at once (a batch, a series, a few posts and a keyword table):
// each run taken from the reserve makes its replacement, but on a busy machine not at once.
constexpr int ready_workers = 16;

} // namespace

TandrelApp::TandrelApp(MainWindow* main_window, QString program_dir, platform::Clock& clock,
                       platform::CredentialStore* credentials)
    : m_main_window(main_window), m_program_dir(std::move(program_dir)), m_clock(clock),
      m_runs(m_hand_off, clock), m_log(m_hand_off, clock),
      m_settings(m_program_dir, credentials, clock, m_log.sink()) {
    m_main_window->setWindowTitle(QStringLiteral("AI Tandrel Tool - Orvane Custom Edition"));
    m_main_window->resize(700, 850);
    is_wizard_open = false;
    picker_active = false;
    install_app_style();
    load_config();
    setup_main_ui();
    // A run's first request would load libcurl while the UI thread starts the next run's thread,
    // which waits for the loader meanwhile. Threads for the runs to come are made here too, off the
    // UI thread, so that a click wakes one instead of making one.
    after_first_paint(m_main_window, [] {
        (void)start_worker(nullptr, [] {
            platform::preload_http_library();
            keep_workers_ready(ready_workers);
        });
    });
}

RunContext TandrelApp::run_context() {
    RunContext context;
    context.settings = &m_settings;
    context.hand_off = &m_hand_off;
    context.clock = &m_clock;
    context.runs = &m_runs;
    context.log = log_sink();
    context.program_dir = m_program_dir;
    context.ollama_app_path = QString::fromStdString(platform::ollama_app_path());
    return context;
}

DialogContext TandrelApp::context() {
    DialogContext context;
    context.run = run_context();
    context.main_window = m_main_window.data();
    context.picker_active = &picker_active;
    context.update_ai_status_display = [this] { update_ai_status_display(); };
    context.wizard_closed = [this](QWidget* dialog) { wizard_closed(dialog); };
    return context;
}

void TandrelApp::load_config() {
    m_settings.load_config();
}

std::optional<QString> TandrelApp::save_config_to_file() {
    return m_settings.save_config_to_file();
}

void TandrelApp::setup_main_ui() {
    MainWindow* window = m_main_window;
    window->build();
    window->log_view->set_lines(&m_log.lines());
    QObject::connect(window->csv_button, &QPushButton::clicked, window, [this] { open_csv_wizard(); });
    QObject::connect(window->html_button, &QPushButton::clicked, window, [this] { open_html_wizard(); });
    QObject::connect(window->wp_button, &QPushButton::clicked, window, [this] { open_wp_wizard(); });
    QObject::connect(window->settings_button, &QPushButton::clicked, window, [this] { open_settings(); });
    QObject::connect(&m_runs, &RunBoard::runs_changed, window,
                     [window](int runs) { window->runs_label->setText(runs_under_way_text(runs)); });
    update_ai_status_display();
    window->set_close_handler([this] { on_closing(); });
}

void TandrelApp::update_ai_status_display() {
    const QString service = m_settings.text("AI_SERVICE_TYPE");
    const QString icon = service == QStringLiteral("Ollama") ? QStringLiteral("🦙") : QStringLiteral("🔬");
    m_main_window->ai_status_label->setText(QStringLiteral("現在のAI: %1 %2 モード").arg(icon, service));
}

void TandrelApp::log(const QString& message) {
    m_log.log(message);
}

LogFn TandrelApp::log_sink() {
    return m_log.sink();
}

// Nothing is saved and no one is asked; workers are abandoned. Every file they write is replaced
// atomically, so ending the process under them leaves no torn file.
void TandrelApp::on_closing() {
    m_hand_off.shut_down();
    if (m_main_window) {
        m_main_window->hide();
        m_main_window->deleteLater();
    }
    QCoreApplication::exit(0);
}

bool TandrelApp::check_lock() {
    if (!is_wizard_open)
        return true;
    native_dialogs::information(m_main_window, QStringLiteral("案内"),
                                QStringLiteral("別のウィザードが既に開いています。"));
    return false;
}

void TandrelApp::set_wizard_position(QWidget* dialog, int width, int height) {
    // Let pending layout work of the main window finish, without handling user input.
    QCoreApplication::sendPostedEvents(m_main_window, QEvent::LayoutRequest);
    QScreen* screen = m_main_window->screen() ? m_main_window->screen() : QGuiApplication::primaryScreen();
    const QPoint position = wizard_position(m_main_window->x(), m_main_window->y(), m_main_window->width(),
                                            screen->geometry().width(), width);
    dialog->resize(width, height);
    dialog->move(position);
}

void TandrelApp::wizard_closed(QWidget* dialog) {
    is_wizard_open = false;
    dialog->hide();
    dialog->deleteLater();
}

WizardWindow* TandrelApp::open_wizard(const QString& title, int width, int height,
                                      const std::function<void(WizardWindow*, QFrame*)>& build) {
    return open_wizard_window(title, width, height, [&build](WizardWindow* dialog) {
        QFrame* content = build_content_frame(dialog);
        if (build)
            build(dialog, content);
    });
}

WizardWindow* TandrelApp::open_wizard_window(const QString& title, int width, int height,
                                             const std::function<void(WizardWindow*)>& build) {
    if (!check_lock())
        return nullptr;
    is_wizard_open = true;
    // The close box is routed before anything else is built, so a dialog whose building stops
    // part-way can still be closed and frees the lock.
    auto* dialog = new WizardWindow(m_main_window, [this](WizardWindow* window) { wizard_closed(window); });
    dialog->setWindowTitle(title);
    set_wizard_position(dialog, width, height);
    // A failure while building must not end the program: it is logged, and what was built is
    // shown, so its close box frees the lock.
    try {
        if (build)
            build(dialog);
    } catch (const std::exception& error) {
        log(QStringLiteral("❌ %1 の画面を作成できませんでした: %2")
                .arg(title, QString::fromLocal8Bit(error.what())));
    } catch (...) {
        log(QStringLiteral("❌ %1 の画面を作成できませんでした: 不明なエラー").arg(title));
    }
    dialog->show();
    return dialog;
}

void TandrelApp::open_csv_wizard() {
    open_wizard(QStringLiteral("CSV生成"), 550, 800, [this](WizardWindow* dialog, QFrame* content) {
        build_csv_wizard(dialog, content, context());
    });
}

void TandrelApp::execute_csv_gen(const CsvRunInputs& inputs) {
    ::execute_csv_gen(run_context(), inputs);
}

void TandrelApp::open_html_wizard() {
    open_wizard(QStringLiteral("HTML生成"), 600, 700, [this](WizardWindow* dialog, QFrame* content) {
        build_html_wizard(dialog, content, context());
    });
}

void TandrelApp::execute_html_gen_logic(const QString& start_id, const QString& instruction) {
    ::execute_html_gen_logic(run_context(), start_id, instruction, {});
}

// The credential store is first asked when a dialog that needs the password opens, so a start
// that never posts loads no keyring client. The read overlaps the dialog's building.
void TandrelApp::open_wp_wizard() {
    m_settings.start_password_read();
    // Its previews make it taller than its window: the rows scroll.
    open_wizard_window(QStringLiteral("WordPress投稿設定"), 600, 850, [this](WizardWindow* window) {
        build_posting_dialog(window, (new ScrollBody(window))->content(), context());
    });
}

void TandrelApp::open_settings() {
    m_settings.start_password_read();
    open_wizard_window(QStringLiteral("詳細設定"), 500, 850,
                       [this](WizardWindow* dialog) { build_settings_dialog(dialog, context()); });
}

QStringList TandrelApp::get_ollama_models_from_path(const std::optional<QString>& folder) {
    return ::get_ollama_models_from_path(folder.value_or(m_settings.text("OLLAMA_MODEL_DIR")));
}

QStringList TandrelApp::get_swarm_models_from_path(const std::optional<QString>& folder) {
    return ::get_swarm_models_from_path(folder.value_or(m_settings.text("SWARM_MODEL_DIR")));
}
