// Builds the application the way the program's start-up does, with the credential store the
// session bus offers and its full bound, and prints how long the main window took:
//
//   app_start_scenario <program dir>
//
// Lines: "window ms: <n>", then "log: <line>" for each line the log view holds by then.
#include "app/main_window.h"
#include "app/tandrel_app.h"
#include "platform/clock.h"
#include "platform/credential_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    QElapsedTimer timer;
    timer.start();
    platform::SystemClock clock;
    platform::CredentialStore credentials(QStringLiteral("tandrel-start-scenario"));
    auto* window = new MainWindow;
    TandrelApp app(window, QString::fromLocal8Bit(argv[1]), clock, &credentials);
    window->show();
    QCoreApplication::processEvents();
    std::printf("window ms: %lld\n", static_cast<long long>(timer.elapsed()));
    for (const QString& line : window->log_view->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::printf("log: %s\n", line.toUtf8().constData());
    // The store's read may still be out: end at once, as the program does.
    std::fflush(nullptr);
    std::_Exit(0);
}
