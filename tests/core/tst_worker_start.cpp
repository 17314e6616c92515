// Starting workers: a run goes to a thread parked for it when one is ready, so the starting thread
// (the UI thread) makes none; the reserve refills itself and keeps no more than it was asked to.
// The reserve is the process's own, so the cases run in order and each says what it starts from.
#include "core/thread_reserve.h"
#include "core/worker_start.h"
#include "support/gate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <set>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
// The process's threads as the system lists them.
std::set<long> threads_now() {
    std::set<long> ids;
    for (const QString& name :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.insert(name.toLong());
    return ids;
}

long this_thread_id() {
    return static_cast<long>(gettid());
}

// Starts a run that notes the system's ID of its thread, and waits until it has finished; 0 when
// it did not run.
long run_and_note_thread() {
    auto noted = std::make_shared<std::atomic<long>>(0);
    if (!start_worker(nullptr, [noted] { *noted = this_thread_id(); }).started)
        return 0;
    QDeadlineTimer deadline(10000);
    while ((noted->load() == 0 || workers_running() > 0) && !deadline.hasExpired())
        QTest::qWait(1);
    return noted->load();
}
#endif

} // namespace

class TestWorkerStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
#if !defined(__linux__)
        QSKIP("lists the process's threads from /proc");
#endif
    }

#if defined(__linux__)
    void without_a_reserve_a_run_gets_a_new_thread() {
        QCOMPARE(thread_reserve::parked(), 0);
        const std::set<long> before = threads_now();
        const long thread = run_and_note_thread();
        QVERIFY(thread > 0);
        QVERIFY(!before.contains(thread));
        // Nothing asked for a reserve: the thread ended instead of parking.
        QCOMPARE(thread_reserve::parked(), 0);
    }

    void a_run_wakes_a_parked_thread_and_the_reserve_refills() {
        keep_workers_ready(3);
        QTRY_COMPARE(thread_reserve::parked(), 3);
        const std::set<long> before = threads_now();
        const long thread = run_and_note_thread();
        QVERIFY(before.contains(thread));
        QVERIFY(thread != this_thread_id());
        // The woken thread made its replacement, and parked again when its run was done.
        QTRY_COMPARE(thread_reserve::parked(), 3);
    }

    void more_runs_than_are_parked_all_run_and_the_reserve_keeps_its_count() {
        keep_workers_ready(3);
        QTRY_COMPARE(thread_reserve::parked(), 3);
        Gate gate;
        std::atomic<int> done{0};
        constexpr int runs = 10;
        for (int run = 0; run < runs; ++run)
            QVERIFY(start_worker(nullptr, [&gate, &done] {
                        gate.pass();
                        ++done;
                    }).started);
        // Each run holds its thread: those beyond the reserve got new ones, and the reserve is
        // being refilled meanwhile.
        QTRY_COMPARE(workers_running(), runs);
        gate.open();
        QTRY_COMPARE(done.load(), runs);
        QTRY_COMPARE(workers_running(), 0);
        QTRY_COMPARE(thread_reserve::parked(), 3);
        // The threads beyond the reserve end; none lingers parked.
        QTest::qWait(50);
        QCOMPARE(thread_reserve::parked(), 3);
    }

    void a_smaller_reserve_lets_the_threads_beyond_it_end() {
        QTRY_COMPARE(thread_reserve::parked(), 3);
        const std::size_t threads_before = threads_now().size();
        keep_workers_ready(1);
        QTRY_COMPARE(thread_reserve::parked(), 1);
        QTRY_COMPARE(threads_now().size(), threads_before - 2);
        QVERIFY(run_and_note_thread() > 0);
        QTRY_COMPARE(thread_reserve::parked(), 1);
    }

    void a_refused_start_leaves_the_reserve_alone() {
        keep_workers_ready(2);
        QTRY_COMPARE(thread_reserve::parked(), 2);
        refuse_worker_starts(1);
        bool ran = false;
        const WorkerStart start = start_worker(nullptr, [&ran] { ran = true; });
        QVERIFY(!start.started);
        QVERIFY(!start.failure.isEmpty());
        QCOMPARE(workers_running(), 0);
        QCOMPARE(thread_reserve::parked(), 2);
        QTest::qWait(20);
        QVERIFY(!ran);
    }
#endif
};

QTEST_GUILESS_MAIN(TestWorkerStart)
#include "tst_worker_start.moc"
