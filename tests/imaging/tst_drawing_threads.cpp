// The two threads titles are made on: pixels at background priority, text at normal priority, so
// that Qt's process-wide font lock is never held by a thread other work keeps off the CPU. Every
// other test program keeps normal priority (support/normal_priority.cpp); this one turns that off
// before either thread starts, to see what the program gets.
#include "imaging/drawing_thread.h"
#include "platform/thread_priority.h"
#include "support/thread_nice.h"

#include <QTest>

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
        QCOMPARE(drawing_nice, 19);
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
};

QTEST_GUILESS_MAIN(TestDrawingThreads)
#include "tst_drawing_threads.moc"
