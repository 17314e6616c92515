// Times the activity log as it grows: 100,000 lines in blocks of 10,000, each block logged by a
// worker through the hand-off, the path every run's log lines take. Prints "block <n> <ms>" for
// each block, the time from its first line logged to its last one shown, for compare_log_view.sh.
// Usage: bench_log_view [BLOCKS=10]
#include "app/main_window.h"
#include "app/tandrel_app.h"
#include "core/log_lines.h"
#include "platform/clock.h"
#include "shell/log_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int lines_per_block = 10'000;

QString message(int n) {
    return QStringLiteral("📝 [WP] 記事 articles_%1.txt を投稿しました (ID: %2)").arg(n).arg(n * 7);
}

} // namespace

int main(int argc, char* argv[]) {
    const int blocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QApplication application(argc, argv);
    QTemporaryDir program_dir;
    platform::SystemClock clock;
    auto* window = new MainWindow;
    TandrelApp app(window, program_dir.path(), clock, nullptr);
    window->show();
    QApplication::processEvents();

    for (int block = 1; block <= blocks; ++block) {
        const int first = (block - 1) * lines_per_block;
        QElapsedTimer timer;
        timer.start();
        QEventLoop shown;
        const QPointer<QObject> target(&shown);
        std::thread worker([&app, first, target] {
            for (int n = first; n < first + lines_per_block; ++n)
                app.log(message(n));
            // First in, first out: this runs once every line above is in the view.
            app.hand_off().post(target, [target] { static_cast<QEventLoop*>(target.data())->quit(); });
        });
        shown.exec();
        worker.join();
        std::printf("block %d %.3f\n", block, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
    }
    // The view must hold every line; a short count would mean lines were lost, not fast.
    const int expected = blocks * lines_per_block;
    if (window->log_view->lines()->rowCount() < expected) {
        std::fprintf(stderr, "bench_log_view: %d lines in the view, expected at least %d\n",
                     window->log_view->lines()->rowCount(), expected);
        return 1;
    }
    return 0;
}
