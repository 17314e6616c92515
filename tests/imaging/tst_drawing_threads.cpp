// The two threads titles are made on: pixels at background priority, text at normal priority, so
// that Qt's process-wide font lock is never held by a thread other work keeps off the CPU. Every
// other test program keeps normal priority (support/normal_priority.cpp); this one turns that off
// before either thread starts, to see what the program gets.
#include "imaging/drawing_thread.h"
#include "platform/thread_priority.h"
#include "platform/thread_priority_os.h"
#include "support/thread_nice.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// A small drawing done by the QPainter alone (no scaling, which Qt hands to its own thread pool):
// a few milliseconds of one core.
bool draw_a_banner() {
    QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int n = 0; n < 400; ++n) {
        painter.setBrush(QColor::fromHsv(n % 360, 200, 220, 160));
        painter.drawEllipse(QPointF(n % 640, (n * 7) % 360), 60.0 + n % 40, 40.0 + n % 30);
    }
    return painter.end();
}

// The drawing's time on the drawing thread, the fastest of a few.
qint64 drawing_ns(int times) {
    qint64 best = -1;
    for (int n = 0; n < times; ++n) {
        QElapsedTimer timer;
        timer.start();
        if (!on_drawing_thread(draw_a_banner))
            return -1;
        const qint64 elapsed = timer.nsecsElapsed();
        best = best < 0 ? elapsed : std::min(best, elapsed);
    }
    return best;
}

// A thread at normal priority on every core, as a local model generating beside the program.
class BusyCores {
public:
    BusyCores() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned n = 0; n < cores; ++n)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyCores() {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace

class TestDrawingThreads : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
#if !defined(__linux__)
        QSKIP("reads Linux's per-thread nice values");
#endif
        platform::keep_normal_priority_for_tests(false);
    }

#if defined(__linux__)
    void pixels_at_background_priority_text_at_normal() {
        int drawing_nice = -100;
        int text_nice = -100;
        on_drawing_thread([&] {
            drawing_nice = this_thread_nice();
            return true;
        });
        on_text_thread([&] { text_nice = this_thread_nice(); });
        QCOMPARE(drawing_nice, platform::background_thread_priority);
        QVERIFY(drawing_nice > 0);
        QCOMPARE(text_nice, this_thread_nice());
    }

    void text_is_outlined_while_the_drawing_thread_waits_for_it() {
        // A drawing task that hands its text over and waits must not deadlock.
        bool outlined = false;
        QVERIFY(on_drawing_thread([&] {
            on_text_thread([&] { outlined = true; });
            return outlined;
        }));
    }
#endif

    void drawing_goes_on_while_normal_priority_work_fills_every_core() {
        // Against a normal-priority thread on every core, the lowest priority gets about a seventieth
        // of a core: the drawing would take some seventy times as long. The bound is generous for a
        // loaded test machine and still far below that.
        const qint64 quiet = drawing_ns(5);
        QVERIFY(quiet > 0);
        qint64 busy = 0;
        {
            const BusyCores busy_cores;
            busy = drawing_ns(1);
        }
        QVERIFY(busy > 0);
        const qint64 bound = 20 * quiet + 100'000'000;
        QVERIFY2(busy <= bound, qPrintable(QStringLiteral("%1 ms against %2 ms quiet (bound %3 ms)")
                                               .arg(busy / 1e6)
                                               .arg(quiet / 1e6)
                                               .arg(bound / 1e6)));
    }
};

QTEST_GUILESS_MAIN(TestDrawingThreads)
#include "tst_drawing_threads.moc"
