#include "app_start.h"

#include "main_window.h"
#include "tandrel_app.h"

#include "platform/clock.h"
#include "platform/credential_store.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

void run_tandrel_tool(int& argc, char** argv, const std::function<void(TandrelApp&)>& before_show) {
    QApplication application(argc, argv);
    platform::SystemClock clock;
    platform::CredentialStore credentials(QStringLiteral("AI Tandrel Tool"));

    auto* window = new MainWindow;
    TandrelApp app(window, QCoreApplication::applicationDirPath(), clock, &credentials);
    if (before_show)
        before_show(app);
    window->show();
    const int status = QApplication::exec();

    // Workers may still be running: end the process at once instead of tearing down objects they
    // use. Files are replaced atomically, so none is left torn.
    std::fflush(nullptr);
    std::_Exit(status);
}
