// The priority background threads really get. Every other test program keeps normal priority
// (support/normal_priority.cpp); this one turns that off to see the real thing.
#include "platform/thread_priority.h"
#include "platform/thread_priority_os.h"
#include "support/thread_nice.h"

#include <QTest>

#include <thread>

namespace {

#if defined(__linux__)
// The nice value a new thread has after asking for background priority.
int nice_after_lowering() {
    int nice = -100;
    std::thread([&nice] {
        platform::run_at_background_priority();
        nice = this_thread_nice();
    }).join();
    return nice;
}
#endif

} // namespace

class TestThreadPriority : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
#if !defined(__linux__)
        QSKIP("reads Linux's per-thread nice values");
#endif
    }
    void cleanup() {
        platform::keep_normal_priority_for_tests(true);
    }

#if defined(__linux__)
    void a_background_thread_goes_below_the_ui_thread() {
        platform::keep_normal_priority_for_tests(false);
        const int before = this_thread_nice();
        QCOMPARE(nice_after_lowering(), platform::background_thread_priority);
        QVERIFY(platform::background_thread_priority > before);
        QCOMPARE(this_thread_nice(), before); // the thread that started it is left alone
    }

    void tests_can_keep_the_normal_priority() {
        platform::keep_normal_priority_for_tests(true);
        QCOMPARE(nice_after_lowering(), this_thread_nice());
    }
#endif
};

QTEST_GUILESS_MAIN(TestThreadPriority)
#include "tst_thread_priority.moc"
