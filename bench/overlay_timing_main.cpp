// Times draw_title_on_image on one picture, for compare_overlay.sh.
// Usage: overlay_timing SOURCE_PNG TITLE RUNS
// Each run copies the source to a work file (not timed) and draws the title over it with a
// semi-transparent banner. One untimed run comes first, so the once-per-process font choice is not
// counted. Prints every run's milliseconds, then "median <ms>".

#include "core/settings_store.h"
#include "imaging/title_overlay.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <vector>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::cerr << "usage: overlay_timing SOURCE_PNG TITLE RUNS\n";
        return 2;
    }
    QFile source_file(QString::fromLocal8Bit(argv[1]));
    if (!source_file.open(QIODevice::ReadOnly)) {
        std::cerr << "overlay_timing: cannot read " << argv[1] << '\n';
        return 2;
    }
    const QByteArray source = source_file.readAll();
    const QString title = QString::fromUtf8(argv[2]);
    const int runs = std::max(1, QByteArray(argv[3]).toInt());

    QTemporaryDir work;
    platform::SystemClock clock;
    SettingsStore settings(work.path(), nullptr, clock, [](const QString&) {});
    settings.set("BG_TRANSPARENT", true);
    bool all_drawn = true;
    const LogFn log = [&all_drawn](const QString& line) {
        if (!line.startsWith(QStringLiteral("🎨")))
            all_drawn = false;
    };
    const QString path = QDir(work.path()).filePath(QStringLiteral("th_1.png"));

    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        if (platform::write_file_atomically(path, source)) {
            std::cerr << "overlay_timing: cannot write the work file\n";
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        const bool drawn = draw_title_on_image(settings, log, path, title);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!drawn || !all_drawn) {
            std::cerr << "overlay_timing: the overlay failed\n";
            return 1;
        }
        if (run > 0) {
            times.push_back(ms);
            std::cout << ms << '\n';
        }
    }
    std::sort(times.begin(), times.end());
    std::cout << "median " << times[times.size() / 2] << std::endl;
    return 0;
}
