// The posting dialog's thumbnail preview on a 1920 x 1080 picture, through the program's own dialog:
// the banner colour changes the way a person changes it (the colour button, its chooser's answer).
//   bench_preview burst [CHANGES=50]   the colour changes CHANGES times in a row, one change per
//       16 ms; prints "max_gap_ms <ms>", the UI thread's largest gap from the first change until the
//       last picture is up, and "settled_ms <ms>", the time from the last change to that picture.
//   bench_preview latency [CHANGES=20] each change waits for the picture of the one before; prints
//       "latency_ms <ms>" per change: from the click to the redrawn preview on screen.
//   bench_preview idle [SECONDS=10]    the main window and the posting dialog with its previews
//       idle; prints "idle_cpu_ms <ms>", the process's CPU time over that time.
// For compare_preview.sh.
#include "app/main_window.h"
#include "app/tandrel_app.h"
#include "gap_meter.h"
#include "platform/clock.h"
#include "shell/browse_field.h"
#include "shell/native_dialogs.h"
#include "wordpress/ui/posting_dialog.h"
#include "wordpress/ui/thumbnail_preview_pane.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

// Gradients and grain, like a photograph: no run of equal pixels a codec or a cache could shortcut.
QImage photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t state = 2463534242u;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = int(state & 31) - 16;
            row[x] = qRgb(std::clamp(x * 255 / width + grain, 0, 255),
                          std::clamp(y * 255 / height + grain, 0, 255),
                          std::clamp(255 - x * 255 / width + grain, 0, 255));
        }
    }
    return image;
}

double process_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QString colour(int n) {
    return QStringLiteral("#%1%2%3")
        .arg((n * 53) % 256, 2, 16, QLatin1Char('0'))
        .arg((n * 97) % 256, 2, 16, QLatin1Char('0'))
        .arg((n * 29) % 256, 2, 16, QLatin1Char('0'));
}

// Runs the event loop until the preview shows the picture of the dialog's latest choice.
void wait_for_preview(ThumbnailPreviewPane* pane) {
    if (pane->is_up_to_date())
        return;
    QEventLoop shown;
    const QMetaObject::Connection connection =
        QObject::connect(pane, &ThumbnailPreviewPane::picture_shown, &shown, [&shown, pane] {
            if (pane->is_up_to_date())
                shown.quit();
        });
    shown.exec();
    QObject::disconnect(connection);
}

void change_colour(PostingDialog* dialog, int n) {
    native_dialogs::queue_color_answer(colour(n));
    dialog->ui().bg_color_button->click();
}

} // namespace

int main(int argc, char* argv[]) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("burst");
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2]))
                               : (mode == "latency" ? 20
                                  : mode == "idle"  ? 10
                                                    : 50);
    QApplication application(argc, argv);
    QTemporaryDir program_dir;
    platform::SystemClock clock;

    const QString picture = QDir(program_dir.path()).filePath(QStringLiteral("photo.png"));
    photo(1920, 1080).save(picture, "PNG");
    QDir(program_dir.path()).mkpath(QStringLiteral("articles"));
    QFile article(QDir(program_dir.path()).filePath(QStringLiteral("articles/articles_1.txt")));
    if (!article.open(QIODevice::WriteOnly))
        return 1;
    article.write("AIで作る美しいサムネイル画像\n<p>本文</p>\n");
    article.close();

    auto* window = new MainWindow;
    TandrelApp app(window, program_dir.path(), clock, nullptr);
    app.settings().set("LAST_WP_IMG_MODE", "select");
    window->show();
    app.open_wp_wizard();
    auto* dialog = window->findChild<PostingDialog*>();
    if (!dialog)
        return 1;
    dialog->ui().article_picker->setCurrentIndex(0);
    dialog->ui().image_path->entry()->setText(picture);
    ThumbnailPreviewPane* pane = dialog->ui().thumbnail_preview;
    wait_for_preview(pane);
    // The first pictures pay for the fonts and the file's decoding.
    for (int n = 0; n < 3; ++n) {
        change_colour(dialog, 1000 + n);
        wait_for_preview(pane);
    }

    if (mode == "latency") {
        for (int n = 0; n < count; ++n) {
            QElapsedTimer timer;
            timer.start();
            change_colour(dialog, n);
            wait_for_preview(pane);
            std::printf("latency_ms %.3f\n", double(timer.nsecsElapsed()) / 1e6);
        }
    } else if (mode == "idle") {
        QApplication::processEvents();
        const double before = process_cpu_ms();
        QEventLoop idle;
        QTimer::singleShot(count * 1000, &idle, &QEventLoop::quit);
        idle.exec();
        std::printf("idle_cpu_ms %.3f\n", process_cpu_ms() - before);
    } else {
        GapMeter meter;
        meter.start();
        int changed = 0;
        QElapsedTimer since_last;
        QEventLoop done;
        QTimer changes;
        changes.setTimerType(Qt::PreciseTimer);
        changes.setInterval(16);
        QObject::connect(&changes, &QTimer::timeout, &changes, [&] {
            change_colour(dialog, changed);
            if (++changed == count) {
                changes.stop();
                since_last.start();
                done.quit();
            }
        });
        changes.start();
        done.exec();
        wait_for_preview(pane);
        const double settled = double(since_last.nsecsElapsed()) / 1e6;
        meter.stop();
        std::printf("max_gap_ms %.3f\nsettled_ms %.3f\n", meter.largest_ms(), settled);
    }
    std::fflush(stdout);
    // Closing the window ends the process, as the program does.
    std::_Exit(0);
}
