/*
 * Checks that work handed through a HandOff runs on the UI thread in handed order, and that a
 * worker can ask the person a question and learn the answer, or that none will come. The main
 * thread plays the UI thread: work is handed over, often from another thread, and is carried out
 * once a QTRY macro or qWait spins the event loop. Until then it stays queued, so a test can
 * change things between handing over and running. Observers click the message boxes' buttons, and
 * a ManualClock decides when a question's bound has passed.
 */
#include "core/hand_off.h"
#include "core/hand_off_question.h"
#include "shell/native_dialogs.h"
#include "support/manual_clock.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

class TestHandOff : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. The box observers capture
    // locals of the test by reference, so they must not outlive it.
    void cleanup() { native_dialogs::clear_test_hooks(); }

    void tasks_and_lines_from_two_workers_run_in_handed_order() {
        HandOff hand_off;
        QObject target;
        // Needs no lock of its own: the appender and the tasks both run on the main thread, inside
        // the event loop of the wait below.
        std::vector<int> performed;
        hand_off.set_log_appender([&](std::span<const LoggedMessage> messages) {
            for (const LoggedMessage& message : messages)
                performed.push_back(message.text.toInt());
        });

        // The sequence number and the hand-over happen under one lock, so the numbers give the
        // order in which things were handed over.
        std::mutex order;
        int next = 0;
        // With use_lines, each i divisible by 3 goes as a task and the rest as log lines: 167
        // tasks and 333 lines out of 500. The other worker hands over 500 tasks, so both kinds are
        // closely mixed in one sequence.
        auto worker = [&](bool use_lines) {
            for (int i = 0; i < 500; ++i) {
                std::lock_guard lock(order);
                const int number = next++;
                if (use_lines && i % 3 != 0)
                    hand_off.post_log_message({0, QString::number(number)});
                else
                    hand_off.post(&target, [&performed, number] { performed.push_back(number); });
            }
        };
        std::thread first(worker, true);
        std::thread second(worker, false);
        first.join();
        second.join();

        QTRY_COMPARE(performed.size(), std::size_t(1000));
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(performed[std::size_t(i)], i);
    }

    void updates_for_a_destroyed_target_are_dropped() {
        HandOff hand_off;
        auto* dialog = new QObject;
        QObject main_window;
        QStringList performed;
        // Taken while the dialog still exists. QPointer turns null when its object is destroyed,
        // so the drop can be decided when the task's turn comes, not when it is posted.
        QPointer<QObject> taken_at_click(dialog);
        std::thread worker([&] {
            hand_off.post(taken_at_click, [&] { performed << QStringLiteral("status"); });
            hand_off.post(&main_window, [&] { performed << QStringLiteral("main"); });
        });
        worker.join();
        // Deleted after both tasks are handed over but before the event loop runs either of them.
        delete dialog;
        // "main" was handed over second, so once it has run the turn of "status" has passed, and
        // finding it alone shows that "status" was dropped.
        QTRY_COMPARE(performed, QStringList{QStringLiteral("main")});
    }

    // However long, a run of lines reaches the log in one append, in order; a task between two
    // runs splits them.
    void a_burst_of_lines_reaches_the_log_in_one_append() {
        HandOff hand_off;
        QObject target;
        std::vector<int> batch_sizes;
        QStringList appended;
        hand_off.set_log_appender([&](std::span<const LoggedMessage> messages) {
            batch_sizes.push_back(int(messages.size()));
            for (const LoggedMessage& message : messages)
                appended << message.text;
        });
        std::thread worker([&] {
            for (int i = 0; i < 10'000; ++i)
                hand_off.post_log_message({0, QString::number(i)});
            hand_off.post(&target, [&] { appended << QStringLiteral("task"); });
            hand_off.post_log_message({0, QStringLiteral("after")});
        });
        // Joining before the event loop spins means that the whole burst is queued before anything
        // is drained, which makes the batch sizes predictable.
        worker.join();
        QTRY_COMPARE(appended.size(), 10'002);
        // 10,000 lines make the first run; the task ends it, so "after" comes in a second append
        // of size 1. With the task's own entry that gives the 10,002 above.
        QCOMPARE(batch_sizes, (std::vector<int>{10'000, 1}));
        for (int i = 0; i < 10'000; ++i)
            QCOMPARE(appended[i], QString::number(i));
        QCOMPARE(appended.mid(10'000), (QStringList{QStringLiteral("task"), QStringLiteral("after")}));
    }

    // A worker that keeps the queue full never holds up the program's timers: drains that follow
    // one another go on from a timer, so a timer due meanwhile runs between them. Each append
    // stands for a repaint of the log (a few milliseconds).
    void a_flood_of_lines_leaves_timers_their_turn() {
        HandOff hand_off;
        std::atomic<int> appends = 0;
        // Runs on the UI thread, so the sleep holds up the event loop just as slow painting would.
        // Sixty appends take at least 180 ms, time enough for a 1 ms timer to fire often if it
        // gets its turn.
        hand_off.set_log_appender([&](std::span<const LoggedMessage>) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            ++appends;
        });
        int ticks = 0;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, &timer, [&ticks] { ++ticks; });
        timer.start();
        std::atomic<bool> stop = false;
        std::thread worker([&] {
            for (int i = 0; !stop; ++i) {
                hand_off.post_log_message({0, QString::number(i)});
                std::this_thread::yield();
            }
        });
        (void)QTest::qWaitFor([&] { return appends >= 60; }, 60000);
        // Both counts are read before the worker is stopped, so they cover the same stretch of
        // flooding. With 60 appends the check below asks for at least 20 ticks.
        const int ticks_seen = ticks;
        const int appends_seen = appends;
        // Stop and join come before the checks: a failed QVERIFY2 returns from the function, and
        // destroying a std::thread that is still joinable ends the program.
        stop = true;
        worker.join();
        QVERIFY2(appends_seen >= 60, qPrintable(QString::number(appends_seen)));
        // About one tick per append; a starved timer gets a handful in all.
        QVERIFY2(ticks_seen >= appends_seen / 3,
                 qPrintable(QStringLiteral("%1 ticks in %2 appends").arg(ticks_seen).arg(appends_seen)));
    }

    void tasks_keep_running_while_a_handed_box_is_open() {
        HandOff hand_off;
        QObject target;
        QStringList performed;
        std::atomic<bool> box_open = false;
        native_dialogs::set_message_box_observer([&](QMessageBox* box) {
            box_open = true;
            // A worker hands more over while the box waits for the person.
            std::thread([&] {
                hand_off.post(&target, [&] { performed << QStringLiteral("after box"); });
            }).join();
            // Spins a nested event loop inside the task that opened the box. Both the task queued
            // earlier and the one just posted must run here, though the box's own task has not
            // returned.
            QTRY_VERIFY(performed.contains(QStringLiteral("after box")));
            QCOMPARE(box->text(), QStringLiteral("投稿しました"));
            performed << QStringLiteral("box dismissed");
            // Lets information() return, so that the first task can finish.
            box->button(QMessageBox::Ok)->click();
        });
        hand_off.post(&target, [&] {
            performed << QStringLiteral("box");
            native_dialogs::information(nullptr, QStringLiteral("成功"), QStringLiteral("投稿しました"));
        });
        // Queued before the event loop starts, so it stands right behind the box's task and runs
        // ahead of "after box", which is posted only once the box is open.
        hand_off.post(&target, [&] { performed << QStringLiteral("queued behind box"); });
        QTRY_COMPARE(performed.size(), qsizetype(4));
        QCOMPARE(performed, (QStringList{QStringLiteral("box"), QStringLiteral("queued behind box"),
                                         QStringLiteral("after box"), QStringLiteral("box dismissed")}));
        QVERIFY(box_open);
    }

    // A worker asks, the UI thread shows the question box, and the worker gets the person's answer.
    void a_worker_gets_the_answer_to_its_question_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void a_worker_gets_the_answer_to_its_question() {
        QFETCH(bool, yes);
        HandOff hand_off;
        QObject target;
        ManualClock clock;
        QString asked;
        native_dialogs::set_question_box_observer([&](QMessageBox* box) {
            asked = box->text();
            // The default button is the one Enter presses, so a stray key press must count as no.
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        // The asking call blocks until it has a result, so it needs a thread of its own. Without
        // std::launch::async the call might be deferred, and the polling below would then never
        // find it ready.
        auto answer = std::async(std::launch::async, [&] {
            return ask_through_hand_off(
                hand_off, &target,
                [](CloseQuestionBox& close_box) {
                    return native_dialogs::question(nullptr, QStringLiteral("確認"),
                                                    QStringLiteral("投稿しますか？"), &close_box);
                },
                clock, std::chrono::minutes(30));
        });
        // Polls with a zero timeout so that the event loop keeps turning. Calling get() straight
        // away would block the very thread that has to show the box.
        QTRY_VERIFY(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(answer.get(), yes ? HandedAnswer::yes : HandedAnswer::no);
        QCOMPARE(asked, QStringLiteral("投稿しますか？"));
    }

    // No answer can come: the question is dropped unshown, and the worker goes on at once.
    void a_question_nobody_can_answer_data() {
        QTest::addColumn<bool>("shut_down");
        QTest::newRow("target gone") << false;
        QTest::newRow("hand-off shut down") << true;
    }
    void a_question_nobody_can_answer() {
        QFETCH(bool, shut_down);
        HandOff hand_off;
        auto window = std::make_unique<QObject>();
        ManualClock clock;
        std::atomic<bool> shown = false;
        const QPointer<QObject> target(window.get());
        // Either the hand-off is shut down while the window lives, or the window is destroyed,
        // leaving the QPointer null, while the hand-off still works.
        if (shut_down)
            hand_off.shut_down();
        else
            window.reset();
        auto answer = std::async(std::launch::async, [&] {
            return ask_through_hand_off(
                hand_off, target, [&](CloseQuestionBox&) { return shown = true; }, clock,
                std::chrono::minutes(30));
        });
        QTRY_VERIFY(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        // The clock is not moved in this test, so the result cannot be put down to the 30 minutes
        // running out.
        QCOMPARE(answer.get(), HandedAnswer::unanswered);
        QVERIFY(!shown);
    }

    // A box left open past the bound: the worker stops waiting, and the box goes with it, so no
    // answer is given that nobody reads. A late answer changes nothing.
    void a_question_left_open_past_its_bound() {
        HandOff hand_off;
        QObject target;
        ManualClock clock;
        // Declared ahead of the observer, which polls it. The observer runs only once the event
        // loop spins, after the future has been assigned. Being declared after hand_off, target
        // and clock, it is destroyed before them, and a future from std::async waits there for its
        // worker.
        std::future<HandedAnswer> answer;
        bool waited_while_open = false;
        bool ended_at_the_bound = false;
        bool closed_by_itself = false;
        native_dialogs::set_question_box_observer([&](QMessageBox* box) {
            // Real time passes with the box open while the manual clock stands still, so the
            // worker must still be waiting on the next line.
            QTest::qWait(50);
            waited_while_open = answer.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
            // Moves the clock by exactly the bound, so reaching it is enough to end the wait.
            clock.set_now(clock.now() + std::chrono::minutes(30));
            ended_at_the_bound = QTest::qWaitFor(
                [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
            closed_by_itself = QTest::qWaitFor([box] { return !box->isVisible(); });
            // The late Yes: the worker already has its result, which must stay unanswered. The
            // findings are kept in flags because a failed check in here would leave only the
            // lambda and skip this click.
            box->button(QMessageBox::Yes)->click();
        });
        answer = std::async(std::launch::async, [&] {
            return ask_through_hand_off(
                hand_off, &target,
                [](CloseQuestionBox& close_box) {
                    return native_dialogs::question(nullptr, {}, QStringLiteral("?"), &close_box);
                },
                clock, std::chrono::minutes(30));
        });
        QTRY_VERIFY(ended_at_the_bound);
        QVERIFY(waited_while_open);
        QVERIFY(closed_by_itself);
        QCOMPARE(answer.get(), HandedAnswer::unanswered);
    }

    // The worker gave up before the question's turn came (the UI thread was busy): it is never
    // shown.
    void a_question_whose_worker_gave_up_is_not_shown() {
        HandOff hand_off;
        QObject target;
        ManualClock clock;
        bool shown = false;
        // The bound passes before the UI thread handles anything handed to it.
        auto answer = std::async(std::launch::async, [&] {
            return ask_through_hand_off(
                hand_off, &target, [&](CloseQuestionBox&) { return shown = true; }, clock,
                std::chrono::milliseconds(0));
        });
        // Here get() is called directly on purpose: it keeps the UI thread from handling the
        // question while the zero bound runs out.
        QCOMPARE(answer.get(), HandedAnswer::unanswered);
        const auto handed_off = std::make_shared<std::atomic<bool>>(false);
        // A marker handed over after the question: once it has run, the question's turn has
        // passed, so shown can be checked without guessing a delay. The flag is shared so that the
        // task owns its part of it.
        hand_off.post(&target, [handed_off] { *handed_off = true; });
        QTRY_VERIFY(handed_off->load());
        QVERIFY(!shown);
    }

    void nothing_runs_after_shut_down() {
        HandOff hand_off;
        QObject target;
        int performed = 0;
        hand_off.post(&target, [&] { ++performed; });
        hand_off.shut_down();
        // One task is waiting at shut-down and one is posted after it; neither may run.
        hand_off.post(&target, [&] { ++performed; });
        // There is no event to wait for when nothing should happen, so the event loop just gets 20
        // ms in which a task left over could run.
        QTest::qWait(20);
        QCOMPARE(performed, 0);
    }
};

// Supplies main() with the application object that the event loop, timers and message boxes need.
QTEST_MAIN(TestHandOff)
#include "tst_hand_off.moc"
