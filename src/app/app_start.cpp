#include "app_start.h"

#include "main_window.h"
#include "qt_catalogue.h"
#include "tandrel_app.h"
#include "workspace_location.h"

#include "platform/clock.h"
#include "platform/credential_store.h"
#include "platform/heap_growth.h"
#include "platform/program_folders.h"
#include "platform/thread_priority.h"

#include <QApplication>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

void run_tandrel_tool(int& argc, char** argv, const std::function<void(TandrelApp&)>& before_show) {
    // The name gives the user's data folder (~/.local/share/ai-tandrel-tool) and the window class;
    // the desktop entry's name (packaging/) lets the desktop match the window to its menu entry.
    QCoreApplication::setApplicationName(QStringLiteral("ai-tandrel-tool"));
    QGuiApplication::setDesktopFileName(QStringLiteral("jp.orvane.ai_tandrel_tool"));
    QApplication application(argc, argv);
    platform::raise_ui_thread_priority();
    platform::grow_heap_in_large_steps();
    install_qt_catalogue(application);
    platform::SystemClock clock;
    platform::CredentialStore credentials(QStringLiteral("AI Tandrel Tool"));

    auto* window = new MainWindow;
    QStringList installed_dirs;
    for (const std::string& folder : platform::installed_program_folders())
        installed_dirs.append(QString::fromStdString(folder));
    const WorkspaceChoice workspace =
        choose_workspace({QCoreApplication::applicationDirPath(),
                          QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), installed_dirs});
    TandrelApp app(window, workspace.folder, clock, &credentials);
    for (const QString& line : workspace.log_lines)
        app.log(line);
    if (before_show)
        before_show(app);
    window->show();
    const int status = QApplication::exec();

    // Workers may still be running: end the process at once instead of tearing down objects they
    // use. Files are replaced atomically, so none is left torn.
    std::fflush(nullptr);
    std::_Exit(status);
}
