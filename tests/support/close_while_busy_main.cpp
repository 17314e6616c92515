// Starts the application over a program directory, keeps a worker saving the settings and
// logging, and closes the main window while it runs; the process must end at once and cleanly.
#include "app/main_window.h"
#include "app/tandrel_app.h"
#include "platform/clock.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    platform::SystemClock clock;
    auto* window = new MainWindow;
    TandrelApp app(window, QString::fromLocal8Bit(argv[1]), clock, nullptr);
    window->show();

    std::thread([&app] {
        for (long i = 0;; ++i) {
            app.settings().set("LAST_PROMPT", std::string(100000, static_cast<char>('a' + i % 26)));
            (void)app.save_config_to_file();
            app.log(QStringLiteral("saved %1").arg(i));
        }
    }).detach();
    QTimer::singleShot(300, window, [window] { window->close(); });
    const int status = QApplication::exec();
    std::_Exit(status);
}
