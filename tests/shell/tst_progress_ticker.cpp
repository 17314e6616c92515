#include "support/gate.h"
#include "support/manual_clock.h"

#include "core/hand_off.h"
#include "core/run_board.h"
#include "core/run_progress.h"
#include "shell/progress_ticker.h"
#include "shell/status_line.h"

#include <QTest>
#include <QWidget>

#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct Scene {
    Scene() : board(hand_off, clock), line(new StatusLine(&window)) {
        line->set_status(u"⚠️ CSV作成中..."_s, u"black"_s);
    }
    ~Scene() {
        for (std::thread& worker : workers)
            worker.join();
    }

    // A run on a worker of its own that waits for `steps` (outermost first) until `gate` opens.
    std::shared_ptr<RunProgress> run_waiting(const QStringList& steps, Gate& gate, bool shown = true) {
        std::shared_ptr<RunProgress> run = board.start_run();
        if (shown)
            ProgressTicker::of(line, &board)->follow(run);
        workers.emplace_back([run, steps, &gate] {
            const RunProgressScope scope(run);
            std::vector<std::unique_ptr<WaitingFor>> waits;
            for (const QString& step : steps)
                waits.push_back(std::make_unique<WaitingFor>(step));
            gate.pass();
        });
        return run;
    }
    ProgressTicker* ticker() { return ProgressTicker::of(line, &board); }
    void wait_for_workers() {
        for (std::thread& worker : workers)
            worker.join();
        workers.clear();
    }

    HandOff hand_off;
    ManualClock clock;
    RunBoard board;
    QWidget window;
    StatusLine* line;
    std::vector<std::thread> workers;
};

} // namespace

class TestProgressTicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Shown once a wait has lasted more than two seconds, with the whole seconds waited.
    void a_wait_shows_its_step_and_seconds_data() {
        QTest::addColumn<int>("waited_ms");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1 s") << 1000 << u"⚠️ CSV作成中..."_s;
        QTest::newRow("2 s") << 2000 << u"⚠️ CSV作成中..."_s;
        QTest::newRow("2.5 s") << 2500 << u"⏳ LM Studio の応答を待っています... 2秒"_s;
        QTest::newRow("37 s") << 37000 << u"⏳ LM Studio の応答を待っています... 37秒"_s;
        QTest::newRow("10 min") << 600000 << u"⏳ LM Studio の応答を待っています... 600秒"_s;
    }
    void a_wait_shows_its_step_and_seconds() {
        QFETCH(int, waited_ms);
        QFETCH(QString, shown);
        Scene s;
        Gate gate;
        const auto start = s.clock.now();
        const std::shared_ptr<RunProgress> run = s.run_waiting({u"LM Studio の応答"_s}, gate);
        QTRY_VERIFY(s.ticker()->is_ticking());
        s.clock.set_now(start + std::chrono::milliseconds(waited_ms));
        s.ticker()->tick();
        QCOMPARE(s.line->text(), shown);
        QCOMPARE(s.line->color(), u"black"_s);

        // The wait ends: the dialog's own text is back and nothing ticks any more.
        gate.open();
        s.wait_for_workers();
        QTRY_VERIFY(!s.ticker()->is_ticking());
        QCOMPARE(s.line->text(), u"⚠️ CSV作成中..."_s);
        QVERIFY(run->finished());
    }

    // A text the dialog sets while the count shows replaces it, and stays once the run has ended.
    void the_dialogs_own_text_wins() {
        Scene s;
        Gate gate;
        const auto start = s.clock.now();
        s.run_waiting({u"WordPress の応答"_s}, gate);
        QTRY_VERIFY(s.ticker()->is_ticking());
        s.clock.set_now(start + 5s);
        s.ticker()->tick();
        QCOMPARE(s.line->text(), u"⏳ WordPress の応答を待っています... 5秒"_s);
        s.line->set_status(u"✅ 投稿設定を保存しました"_s, u"blue"_s);
        QCOMPARE(s.line->text(), u"✅ 投稿設定を保存しました"_s);
        QCOMPARE(s.line->color(), u"blue"_s);
        // Still waiting: the next tick shows the count again, and its end brings the blue line back.
        s.ticker()->tick();
        QCOMPARE(s.line->text(), u"⏳ WordPress の応答を待っています... 5秒"_s);
        gate.open();
        s.wait_for_workers();
        QTRY_VERIFY(!s.ticker()->is_ticking());
        QCOMPARE(s.line->text(), u"✅ 投稿設定を保存しました"_s);
        QCOMPARE(s.line->color(), u"blue"_s);
    }

    // A start-up loop waits around its probes: the loop is the step shown, timed from its start.
    void nested_waits_show_the_outer_one() {
        Scene s;
        Gate gate;
        const auto start = s.clock.now();
        s.run_waiting({u"LM Studio の起動"_s, u"LM Studio の応答"_s}, gate);
        QTRY_VERIFY(s.ticker()->is_ticking());
        s.clock.set_now(start + 12s);
        s.ticker()->tick();
        QCOMPARE(s.line->text(), u"⏳ LM Studio の起動を待っています... 12秒"_s);
    }

    // Of several runs of one dialog, the one that has waited longest shows.
    void the_longest_wait_shows() {
        Scene s;
        Gate first_gate, second_gate;
        const auto start = s.clock.now();
        s.run_waiting({u"SwarmUI の応答"_s}, first_gate);
        QTRY_VERIFY(s.ticker()->is_ticking());
        s.clock.set_now(start + 10s);
        const std::shared_ptr<RunProgress> second = s.run_waiting({u"WordPress の応答"_s}, second_gate);
        QTRY_VERIFY(second->current_wait());
        s.clock.set_now(start + 30s);
        s.ticker()->tick();
        QCOMPARE(s.line->text(), u"⏳ SwarmUI の応答を待っています... 30秒"_s);
        first_gate.open();
        QTRY_COMPARE(s.board.runs_under_way(), 1);
        s.ticker()->tick();
        QCOMPARE(s.line->text(), u"⏳ WordPress の応答を待っています... 20秒"_s);
    }

    // The board counts runs from their start to their end, whether a dialog shows them or not.
    void runs_are_counted_until_they_end() {
        Scene s;
        QList<int> counts;
        connect(&s.board, &RunBoard::runs_changed, &s.window, [&counts](int runs) { counts << runs; });
        Gate gate;
        s.run_waiting({u"Ollama の応答"_s}, gate, false);
        s.run_waiting({u"Ollama の応答"_s}, gate, false);
        QCOMPARE(s.board.runs_under_way(), 2);
        QCOMPARE(runs_under_way_text(s.board.runs_under_way()), u"実行中: 2件"_s);
        gate.open();
        QTRY_COMPARE(s.board.runs_under_way(), 0);
        QCOMPARE(counts, (QList<int>{1, 2, 1, 0}));
        QCOMPARE(runs_under_way_text(0), QString());
        // Nobody followed them, so nothing ticks and the line is as the dialog left it.
        QVERIFY(!s.line->findChild<ProgressTicker*>());
        QCOMPARE(s.line->text(), u"⚠️ CSV作成中..."_s);
    }

    // Waits outside a run (a call from a test, the settings dialog) report nowhere.
    void a_wait_without_a_run_reports_nothing() {
        Scene s;
        { const WaitingFor waiting(u"LM Studio の応答"_s); }
        QCOMPARE(s.board.runs_under_way(), 0);
        QVERIFY(!s.line->findChild<ProgressTicker*>());
    }
};

QTEST_MAIN(TestProgressTicker)
#include "tst_progress_ticker.moc"
