// The program itself, started and ended through its own entry: a worker saves the settings and
// logs without pause, and once it has saved a few times it asks for the main window to be closed,
// as the person would close it. The process must end at once, through the program's own exit,
// while the worker is still writing. The program directory is this executable's folder.
//
// Prints "started" before the window shows; standard output is a pipe, so the line reaches the
// reader only if the exit flushes what is buffered.
#include "app/app_start.h"
#include "app/main_window.h"
#include "app/tandrel_app.h"
#include "core/hand_off.h"

#include <QPointer>

#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char* argv[]) {
    run_tandrel_tool(argc, argv, [](TandrelApp& app) {
        std::printf("started\n");
        const QPointer<QObject> window = app.main_window();
        std::thread([&app, window] {
            for (long i = 0;; ++i) {
                app.settings().set("LAST_PROMPT", std::string(100000, static_cast<char>('a' + i % 26)));
                (void)app.save_config_to_file();
                app.log(QStringLiteral("saved %1").arg(i));
                if (i == 3)
                    app.hand_off().post(window, [&app] { app.main_window()->close(); });
            }
        }).detach();
    });
}
