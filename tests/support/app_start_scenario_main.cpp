// Builds the application the way the program's start-up does, with the credential store the
// session bus offers and its full bound, shows the main window and prints how long that took:
//
//   app_start_scenario <program dir> [<ms to wait for a log line about the credential store>
//                      [settings|posting]]
//
// The last argument clicks the main window's button for that dialog once the window is up.
// Lines: "window ms: <n>"; "store thread at start: yes|no", whether the credential store's thread
// exists once the window's first frames are done; then "log: <line>" for each line the log view
// holds at the end.
#include "app/main_window.h"
#include "app/tandrel_app.h"
#include "platform/clock.h"
#include "platform/credential_store.h"

#include "shell/log_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

namespace {

bool credential_store_thread_exists() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        // The kernel keeps 15 bytes of a thread's name.
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("credential-stor"))
            return true;
    }
    return false;
}

} // namespace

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
    // Timers the first paint set off have run by now.
    QElapsedTimer frames;
    frames.start();
    while (frames.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::printf("store thread at start: %s\n", credential_store_thread_exists() ? "yes" : "no");

    const QString dialog = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (dialog == QStringLiteral("settings"))
        window->settings_button->click();
    else if (dialog == QStringLiteral("posting"))
        window->wp_button->click();

    // A line about the store shows that its read started.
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
