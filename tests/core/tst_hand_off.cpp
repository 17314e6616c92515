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
    void cleanup() { native_dialogs::clear_test_hooks(); }

    void tasks_and_lines_from_two_workers_run_in_handed_order() {
        HandOff hand_off;
        QObject target;
        std::vector<int> performed;
        hand_off.set_log_appender([&](const QStringList& lines) {
            for (const QString& line : lines)
                performed.push_back(line.toInt());
        });

        // The sequence number and the hand-over happen under one lock, so the numbers give the
        // order in which things were handed over.
        std::mutex order;
        int next = 0;
        auto worker = [&](bool use_lines) {
            for (int i = 0; i < 500; ++i) {
                std::lock_guard lock(order);
                const int number = next++;
                if (use_lines && i % 3 != 0)
                    hand_off.post_log_line(QString::number(number));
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
        worker.join();
        delete dialog;
        QTRY_COMPARE(performed, QStringList{QStringLiteral("main")});
    }

    void a_short_burst_of_lines_reaches_the_view_in_one_append() {
        HandOff hand_off;
        std::vector<int> batch_sizes;
        hand_off.set_log_appender(
            [&](const QStringList& lines) { batch_sizes.push_back(int(lines.size())); });
        std::thread worker([&] {
            for (int i = 0; i < HandOff::max_lines_per_append; ++i)
                hand_off.post_log_line(QStringLiteral("line %1").arg(i));
        });
        worker.join();
        QTRY_VERIFY(!batch_sizes.empty());
        QCOMPARE(batch_sizes, std::vector<int>{int(HandOff::max_lines_per_append)});
    }

    // A longer burst goes in pieces, and the event loop runs between them (timers, painting).
    void a_long_burst_of_lines_goes_in_pieces_in_order() {
        HandOff hand_off;
        std::vector<int> batch_sizes;
        QStringList appended;
        int timer_fired_after_lines = -1;
        hand_off.set_log_appender([&](const QStringList& lines) {
            if (appended.isEmpty())
                QTimer::singleShot(0, &hand_off, [&] { timer_fired_after_lines = int(appended.size()); });
            batch_sizes.push_back(int(lines.size()));
            appended += lines;
        });
        std::thread worker([&] {
            for (int i = 0; i < 1200; ++i)
                hand_off.post_log_line(QString::number(i));
        });
        worker.join();
        QTRY_COMPARE(appended.size(), 1200);
        const int piece = int(HandOff::max_lines_per_append);
        std::vector<int> pieces(1200 / piece, piece);
        if (1200 % piece)
            pieces.push_back(1200 % piece);
        QCOMPARE(batch_sizes, pieces);
        for (int i = 0; i < 1200; ++i)
            QCOMPARE(appended[i], QString::number(i));
        QVERIFY2(timer_fired_after_lines > 0 && timer_fired_after_lines < 1200,
                 qPrintable(QString::number(timer_fired_after_lines)));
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
            box->button(QMessageBox::Ok)->click();
        });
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
        hand_off.shut_down();
        hand_off.post(&target, [&] { ++performed; });
        QTest::qWait(20);
        QCOMPARE(performed, 0);
    }
};

QTEST_MAIN(TestHandOff)
#include "tst_hand_off.moc"
