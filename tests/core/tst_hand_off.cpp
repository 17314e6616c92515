/*
 * Checks that tasks and log lines handed over by worker threads run on the main thread, in order,
 * once its event loop turns. The tests let that loop turn through QTRY_COMPARE, qWait or an open
 * message box; until then handed work just waits. The plain lists that tasks write to have no
 * lock, which holds only because tasks and checks share the main thread.
 */
#include "core/hand_off.h"
#include "shell/native_dialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class TestHandOff : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test, failed ones too, so an observer that holds references to a test's
    // locals is gone before the next test.
    void cleanup() { native_dialogs::clear_test_hooks(); }

    void tasks_and_lines_from_two_workers_run_in_handed_order() {
        HandOff hand_off;
        QObject target;
        std::vector<int> performed;
        hand_off.set_log_appender([&](std::span<const LoggedMessage> messages) {
            for (const LoggedMessage& message : messages)
                performed.push_back(message.text.toInt());
        });

        // The sequence number and the hand-over happen under one lock, so the numbers give the
        // order in which things were handed over.
        std::mutex order;
        int next = 0;
        auto worker = [&](bool use_lines) {
            for (int i = 0; i < 500; ++i) {
                std::lock_guard lock(order);
                const int number = next++;
                // In the first worker the 167 multiples of 3 below 500 go as tasks and the other
                // 333 numbers as log lines, so both kinds must share one queue order.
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
        QPointer<QObject> taken_at_click(dialog);
        std::thread worker([&] {
            hand_off.post(taken_at_click, [&] { performed << QStringLiteral("status"); });
            hand_off.post(&main_window, [&] { performed << QStringLiteral("main"); });
        });
        // Joining turns no event loop, so both tasks are still queued when the dialog is deleted.
        // The QPointer is null by then, and "status" has to be dropped while "main" still runs.
        worker.join();
        delete dialog;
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
        // By now everything is queued, so the 10,000 lines form one batch. The task ends that run
        // and "after" gets a batch of its own, giving sizes 10,000 and 1.
        worker.join();
        QTRY_COMPARE(appended.size(), 10'002);
        QCOMPARE(batch_sizes, (std::vector<int>{10'000, 1}));
        for (int i = 0; i < 10'000; ++i)
            QCOMPARE(appended[i], QString::number(i));
        QCOMPARE(appended.mid(10'000), (QStringList{QStringLiteral("task"), QStringLiteral("after")}));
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
            QTRY_VERIFY(performed.contains(QStringLiteral("after box")));
            QCOMPARE(box->text(), QStringLiteral("投稿しました"));
            performed << QStringLiteral("box dismissed");
            // Closing the box lets information() return, which ends the task that opened it.
            box->button(QMessageBox::Ok)->click();
        });
        // Posting from the main thread also only queues, so "queued behind box" is already waiting
        // when the box opens. The box's own event loop then runs it, ahead of "after box", which
        // the worker hands over later.
        hand_off.post(&target, [&] {
            performed << QStringLiteral("box");
            native_dialogs::information(nullptr, QStringLiteral("成功"), QStringLiteral("投稿しました"));
        });
        hand_off.post(&target, [&] { performed << QStringLiteral("queued behind box"); });
        QTRY_COMPARE(performed.size(), qsizetype(4));
        QCOMPARE(performed, (QStringList{QStringLiteral("box"), QStringLiteral("queued behind box"),
                                         QStringLiteral("after box"), QStringLiteral("box dismissed")}));
        QVERIFY(box_open);
    }

    void nothing_runs_after_shut_down() {
        HandOff hand_off;
        QObject target;
        int performed = 0;
        hand_off.post(&target, [&] { ++performed; });
        // The first task is still waiting and must be dropped, and the one posted afterwards must
        // not be taken on. The 20 ms of event loop below would let either show up.
        hand_off.shut_down();
        hand_off.post(&target, [&] { ++performed; });
        QTest::qWait(20);
        QCOMPARE(performed, 0);
    }
};

QTEST_MAIN(TestHandOff)
#include "tst_hand_off.moc"
