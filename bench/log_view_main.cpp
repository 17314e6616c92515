// Times the activity log as it grows: blocks of lines logged by a worker, the path every run's log
// lines take, each line 60 characters as shown. For each block prints "block <n> <ms> <gap_ms>":
// the time from its first line logged to its last one shown, and the UI thread's largest gap
// meanwhile; at the end "heap_per_line <bytes>", the heap the held lines take, per line.
//   bench_log_view ours [BLOCKS=10] [LINES=10000]   the program's log, hand-off and main window
//   bench_log_view listening [BLOCKS=10] [LINES=10000]   the same with a screen reader listening:
//       Qt's accessibility active (a platform with a bridge, its accessibility bus up), the log
//       view's accessible interface read, and at each added-rows event the last added row read,
//       as a client following the log does
//   bench_log_view text [BLOCKS=10] [LINES=10000]   the same lines in a read-only QPlainTextEdit,
//       handed over the way the program did before its log became a list: 25 lines a turn of
//       the event loop, a turn at most 2 ms long, no undo history. The baseline.
// For compare_log_view.sh.
#include "app/main_window.h"
#include "app/tandrel_app.h"
#include "core/log_lines.h"
#include "gap_meter.h"
#include "platform/clock.h"
#include "shell/log_view.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <thread>

namespace {

// 49 characters, so that "[HH:MM:SS] " makes a line of 60.
QString message(int n) {
    QString text =
        QStringLiteral("📝 [WP] 記事 articles_%1.txt を投稿しました ").arg(n, 7, 10, QLatin1Char('0'));
    return text.leftJustified(49, QLatin1Char('.'), true);
}

std::size_t heap_in_use() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// The baseline: lines handed to a QPlainTextEdit as the program's log once took them.
class TextViewLog {
public:
    explicit TextViewLog(QPlainTextEdit* view) : m_view(view) {
        m_view->setReadOnly(true);
        m_view->setUndoRedoEnabled(false);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_resume.setSingleShot(true);
        m_resume.setInterval(0);
        QObject::connect(&m_resume, &QTimer::timeout, view, [this] { drain(); });
    }
    void log(QString line) {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(line));
        if (!m_scheduled) {
            m_scheduled = true;
            QMetaObject::invokeMethod(
                m_view, [this] { drain(); }, Qt::QueuedConnection);
        }
    }
    void after_all(std::function<void()> then) {
        QMetaObject::invokeMethod(m_view, [this, then] {
            if (idle())
                return then();
            m_then = then;
        });
    }
    int lines() const { return m_view->blockCount(); }

private:
    bool idle() {
        std::lock_guard lock(m_mutex);
        return m_queue.empty() && !m_scheduled;
    }
    void drain() {
        QElapsedTimer slice;
        slice.start();
        for (;;) {
            QStringList piece;
            {
                std::lock_guard lock(m_mutex);
                if (m_queue.empty()) {
                    m_scheduled = false;
                    break;
                }
                if (slice.hasExpired(2)) {
                    m_resume.start();
                    return;
                }
                while (!m_queue.empty() && piece.size() < 25) {
                    piece << std::move(m_queue.front());
                    m_queue.pop_front();
                }
            }
            m_view->appendPlainText(piece.join(QLatin1Char('\n')));
            m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
            m_view->viewport()->update();
        }
        if (m_then)
            std::exchange(m_then, nullptr)();
    }

    QPlainTextEdit* m_view;
    QTimer m_resume;
    std::mutex m_mutex;
    std::deque<QString> m_queue;
    bool m_scheduled = false;
    std::function<void()> m_then;
};

// The listening client: reads the last row each added-rows event names.
qint64 g_read_chars = 0;
void follow_new_rows(QAccessibleEvent* event) {
    if (event->type() != QAccessible::TableModelChanged)
        return;
    auto* change = static_cast<QAccessibleTableModelChangeEvent*>(event);
    if (change->modelChangeType() != QAccessibleTableModelChangeEvent::RowsInserted)
        return;
    if (QAccessibleInterface* row = event->accessibleInterface()->child(change->lastRow()))
        g_read_chars += row->text(QAccessible::Name).size();
}

} // namespace

int main(int argc, char* argv[]) {
    const bool ours = argc < 2 || QByteArray(argv[1]) != "text";
    const bool listening = argc > 1 && QByteArray(argv[1]) == "listening";
    const int blocks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const int lines_per_block = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10'000;
    QApplication application(argc, argv);
    QTemporaryDir program_dir;
    platform::SystemClock clock;

    std::unique_ptr<TandrelApp> app;
    std::unique_ptr<QWidget> text_window;
    std::unique_ptr<TextViewLog> text_log;
    std::function<void(const QString&)> log;
    std::function<void(std::function<void()>)> after_all;
    std::function<int()> held;
    if (ours) {
        auto* window = new MainWindow;
        app = std::make_unique<TandrelApp>(window, program_dir.path(), clock, nullptr);
        window->show();
        log = [&app](const QString& text) { app->log(text); };
        // First in, first out: a task handed after the lines runs once they are all shown.
        after_all = [&app, window](std::function<void()> then) {
            app->hand_off().post(QPointer<QObject>(window), std::move(then));
        };
        held = [window] { return window->log_view->lines()->rowCount(); };
        if (listening) {
            // Qt's bridge turns accessibility on once it has reached the accessibility bus.
            QElapsedTimer waited;
            waited.start();
            while (!QAccessible::isActive() && waited.elapsed() < 10'000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!QAccessible::isActive()) {
                std::fprintf(stderr, "bench_log_view: accessibility is not active (no bridge or bus)\n");
                return 1;
            }
            QAccessible::installUpdateHandler(follow_new_rows);
            QAccessibleInterface* log_view = QAccessible::queryAccessibleInterface(window->log_view);
            if (!log_view || !log_view->tableInterface()) {
                std::fprintf(stderr, "bench_log_view: the log view has no list interface\n");
                return 1;
            }
        }
    } else {
        text_window = std::make_unique<QWidget>();
        text_window->resize(700, 850);
        auto* view = new QPlainTextEdit(text_window.get());
        view->setGeometry(20, 60, 660, 760);
        QFont console(QStringLiteral("Consolas"), 10);
        console.setStyleHint(QFont::Monospace);
        view->setFont(console);
        text_log = std::make_unique<TextViewLog>(view);
        text_window->show();
        log = [&text_log, &clock](const QString& text) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch());
            text_log->log(QStringLiteral("[%1] %2").arg(
                QDateTime::fromMSecsSinceEpoch(ms.count()).toString(QStringLiteral("HH:mm:ss")), text));
        };
        after_all = [&text_log](std::function<void()> then) { text_log->after_all(std::move(then)); };
        held = [&text_log] { return text_log->lines(); };
    }
    QApplication::processEvents();
    const std::size_t heap_before = heap_in_use();

    GapMeter meter;
    for (int block = 1; block <= blocks; ++block) {
        const int first = (block - 1) * lines_per_block;
        QElapsedTimer timer;
        timer.start();
        meter.start();
        QEventLoop shown;
        std::thread worker([&log, &after_all, &shown, first, lines_per_block] {
            for (int n = first; n < first + lines_per_block; ++n)
                log(message(n));
            after_all([&shown] { shown.quit(); });
        });
        shown.exec();
        worker.join();
        meter.stop();
        std::printf("block %d %.3f %.3f\n", block, double(timer.nsecsElapsed()) / 1e6, meter.largest_ms());
        std::fflush(stdout);
    }
    // The view must hold every line; a short count would mean lines were lost, not fast.
    const int expected = blocks * lines_per_block;
    if (held() < expected) {
        std::fprintf(stderr, "bench_log_view: %d lines in the view, expected at least %d\n", held(),
                     expected);
        return 1;
    }
    // A listening client must have heard of the lines, or it measured nothing.
    if (listening && g_read_chars == 0) {
        std::fprintf(stderr, "bench_log_view: the listening client heard of no rows\n");
        return 1;
    }
    QApplication::processEvents();
    std::printf("heap_per_line %.1f\n", double(heap_in_use() - heap_before) / double(expected));
    return 0;
}
