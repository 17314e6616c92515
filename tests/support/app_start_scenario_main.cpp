// Builds the application the way the program's start-up does, with the credential store the
// session bus offers and its full bound, shows the main window and prints how long that took:
//
//   app_start_scenario <program dir> [<ms to wait for a log line about the credential store>]
//
// Lines: "window ms: <n>", then "log: <line>" for each line the log view holds at the end.
#include "app/main_window.h"
#include "app/tandrel_app.h"
#include "platform/clock.h"
#include "platform/credential_store.h"

#include "shell/log_view.h"
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const int wait_ms = argc > 2 ? std::atoi(argv[2]) : 0;
    QElapsedTimer timer;
    timer.start();
    platform::SystemClock clock;
    platform::CredentialStore credentials(QStringLiteral("tandrel-start-scenario"));
    auto* window = new MainWindow;
    TandrelApp app(window, QString::fromLocal8Bit(argv[1]), clock, &credentials);
    window->show();
    QCoreApplication::processEvents();
    std::printf("window ms: %lld\n", static_cast<long long>(timer.elapsed()));

    // Nobody asks for the password here: a line about the store shows that its read started.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < wait_ms &&
           !window->log_view->plain_text().contains(QStringLiteral("資格情報ストア")))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (const QString& line : window->log_view->plain_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::printf("log: %s\n", line.toUtf8().constData());
    // The store's read may still be out: end at once, as the program does.
    std::fflush(nullptr);
    std::_Exit(0);
}
