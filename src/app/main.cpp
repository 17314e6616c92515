#include "app/main_window.h"
#include "app/tandrel_app.h"
#include "platform/clock.h"
#include "platform/credential_store.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    platform::SystemClock clock;
    platform::CredentialStore credentials(QStringLiteral("AI Tandrel Tool"));

    auto* window = new MainWindow;
    TandrelApp app(window, QCoreApplication::applicationDirPath(), clock, &credentials);
    window->show();
    const int status = QApplication::exec();

    // Workers may still be running: end the process at once instead of tearing down objects they
    // use. Files are replaced atomically, so none is left torn.
    std::fflush(nullptr);
    std::_Exit(status);
}
