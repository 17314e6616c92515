#include "core/log_lines.h"
#include "shell/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

LoggedMessage at(int h, int m, int s, const QString& text) {
    return LoggedMessage{h * 3600 + m * 60 + s, text};
}

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Notes the area of each paint of a widget.
struct PaintRects : QObject {
    QList<QRect> rects;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};

struct Shown {
    LogLines lines;
    LogView view;
    Shown() {
        view.resize(400, 200);
        view.set_lines(&lines);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    void log(int count) {
        std::vector<LoggedMessage> burst;
        for (int i = 0; i < count; ++i)
            burst.push_back(at(12, 0, 0, QStringLiteral("line %1").arg(i)));
        lines.append(burst);
    }
    // Waits out the frame the view last followed the end in, so the next row added is painted at
    // once.
    static void next_frame() { QTest::qWait(20); }
    // What the viewport shows on the screen, and what a paint of the whole viewport draws.
    std::pair<QImage, QImage> on_screen_and_whole_paint() {
        const QRect area(view.viewport()->mapTo(&view, QPoint(0, 0)), view.viewport()->size());
        const QImage on_screen = view.screen()
                                     ->grabWindow(view.winId())
                                     .toImage()
                                     .copy(area)
                                     .convertToFormat(QImage::Format_RGB32);
        return {on_screen, view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32)};
    }
    QPoint row_point(int row) const {
        const int first = view.rows_on_screen().first;
        return QPoint(10, (row - first) * view.row_height() + view.row_height() / 2);
    }
};

} // namespace

class TestLogView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void messages_become_rows_with_the_time_on_their_first_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("one line") << QStringLiteral("⚙ 設定を保存しました")
                                  << QStringList{QStringLiteral("[09:05:03] ⚙ 設定を保存しました")};
        QTest::newRow("empty") << QString() << QStringList{QStringLiteral("[09:05:03] ")};
        QTest::newRow("LF") << QStringLiteral("❌ 行1\n行2")
                            << QStringList{QStringLiteral("[09:05:03] ❌ 行1"), QStringLiteral("行2")};
        QTest::newRow("CRLF is one line end")
            << QStringLiteral("a\r\nb\r\n")
            << QStringList{QStringLiteral("[09:05:03] a"), QStringLiteral("b"), QString()};
        QTest::newRow("CR alone") << QStringLiteral("a\rb")
                                  << QStringList{QStringLiteral("[09:05:03] a"), QStringLiteral("b")};
        QTest::newRow("blank lines kept")
            << QStringLiteral("a\n\nb")
            << QStringList{QStringLiteral("[09:05:03] a"), QString(), QStringLiteral("b")};
    }
    void messages_become_rows_with_the_time_on_their_first() {
        QFETCH(QString, message);
        QFETCH(QStringList, rows);
        LogLines lines;
        const LoggedMessage logged = at(9, 5, 3, message);
        lines.append({&logged, 1});
        QCOMPARE(lines.rowCount(), int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(lines.line(i), rows[i]);
            QCOMPARE(lines.data(lines.index(i)).toString(), rows[i]);
        }
    }

    // Rows are announced after begin and before end, in one block: views lay out once per burst.
    void a_burst_is_one_block_of_rows() {
        LogLines lines;
        QSignalSpy about(&lines, &QAbstractItemModel::rowsAboutToBeInserted);
        QSignalSpy inserted(&lines, &QAbstractItemModel::rowsInserted);
        int rows_when_announced = -1;
        connect(&lines, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [&] { rows_when_announced = lines.rowCount(); });
        std::vector<LoggedMessage> burst;
        for (int i = 0; i < 100'000; ++i)
            burst.push_back(at(0, 0, 0, QStringLiteral("📝 line %1\nsecond").arg(i)));
        lines.append(burst);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(about.size(), 1);
        QCOMPARE(rows_when_announced, 0);
        QCOMPARE(inserted[0][1].toInt(), 0);
        QCOMPARE(inserted[0][2].toInt(), 199'999);
        QCOMPARE(lines.line(199'998), QStringLiteral("[00:00:00] 📝 line 99999"));
        QCOMPARE(lines.line(199'999), QStringLiteral("second"));
    }

    // A message longer than one block of text is kept whole, and the rows around it too.
    void a_very_long_message_is_kept_whole() {
        LogLines lines;
        const QString long_text(100'000, QLatin1Char('x'));
        const std::vector<LoggedMessage> messages = {at(1, 2, 3, QStringLiteral("before")),
                                                     at(1, 2, 3, long_text),
                                                     at(1, 2, 3, QStringLiteral("after"))};
        lines.append(messages);
        QCOMPARE(lines.line(0), QStringLiteral("[01:02:03] before"));
        QCOMPARE(lines.line(1), QStringLiteral("[01:02:03] ") + long_text);
        QCOMPARE(lines.line(2), QStringLiteral("[01:02:03] after"));
    }

    // A line added on the UI thread is painted before the append returns, and the view follows
    // the end. Rows added within a frame of that paint wait for the frame: one paint for them all.
    void rows_are_painted_at_once_and_the_end_is_followed() {
        Shown shown;
        PaintCounter counter;
        shown.view.viewport()->installEventFilter(&counter);
        Shown::next_frame();
        shown.log(500);
        const int after_burst = counter.paints;
        QVERIFY(after_burst >= 1);
        QScrollBar* bar = shown.view.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(shown.view.rows_on_screen().second, 499);

        Shown::next_frame();
        const LoggedMessage one = at(12, 0, 1, QStringLiteral("last"));
        shown.lines.append({&one, 1});
        QCOMPARE(counter.paints, after_burst + 1);
        QCOMPARE(shown.view.rows_on_screen().second, 500);
        QCOMPARE(bar->value(), bar->maximum());

        // A burst handed over run after run, as fast as the UI thread takes it.
        Shown::next_frame();
        const int before_runs = counter.paints;
        QElapsedTimer runs;
        runs.start();
        shown.log(50);
        QCOMPARE(counter.paints, before_runs + 1);
        for (int run = 1; run < 20; ++run)
            shown.log(50);
        // The others wait for the frame (more than one only if this thread lost the processor
        // for a frame or more meanwhile).
        const int painted = counter.paints - before_runs;
        QVERIFY2(painted <= 1 + int(runs.elapsed() / 16),
                 qPrintable(QStringLiteral("%1 paints in %2 ms").arg(painted).arg(runs.elapsed())));
        QTRY_COMPARE(shown.view.rows_on_screen().second, 1500);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // A screenful of rows that takes longer than a slice to shape is shaped over several turns of
    // the event loop, then painted; rows added meanwhile follow with the next frame, and what
    // reaches the screen is what a paint of the whole view draws.
    void rows_slow_to_shape_are_shaped_over_several_turns() {
        Shown shown;
        PaintCounter counter;
        shown.view.viewport()->installEventFilter(&counter);
        Shown::next_frame();
        // Tens of thousands of characters a row: milliseconds each to shape.
        std::vector<LoggedMessage> slow;
        for (int n = 0; n < 8; ++n)
            slow.push_back(at(12, 0, n, QStringLiteral("📝 記事 %1 ").arg(n).repeated(4000)));
        const int before = counter.paints;
        shown.lines.append(slow);
        QScrollBar* bar = shown.view.verticalScrollBar();
        QCOMPARE(counter.paints, before); // not painted in the turn that added them
        const LoggedMessage last = at(12, 1, 0, QStringLiteral("最後の行"));
        shown.lines.append({&last, 1});
        // One paint for the slow rows, one a frame later for the last.
        QTRY_VERIFY(counter.paints >= before + 2);
        QTest::qWait(50);
        QCOMPARE(shown.view.rows_on_screen().second, 8);
        QCOMPARE(bar->value(), bar->maximum());
        const auto [on_screen, whole] = shown.on_screen_and_whole_paint();
        QCOMPARE(on_screen, whole);
    }

    // Rows are painted in the log's colours, the text light on dark.
    void rows_show_in_the_logs_colours() {
        Shown shown;
        const LoggedMessage logged = at(12, 0, 0, QStringLiteral("████████████████████"));
        shown.lines.append({&logged, 1});
        const QImage picture = shown.view.viewport()->grab().toImage();
        QCOMPARE(picture.pixelColor(picture.width() - 2, picture.height() - 2), QColor(0x1e, 0x1e, 0x1e));
        bool text_colour_seen = false;
        for (int x = 0; x < picture.width() && !text_colour_seen; ++x)
            for (int y = 0; y < picture.height() / 2 && !text_colour_seen; ++y)
                text_colour_seen = picture.pixelColor(x, y) == QColor(0xd4, 0xd4, 0xd4);
        QVERIFY(text_colour_seen);
    }

    void selected_rows_are_copied() {
        Shown shown;
        shown.log(5);
        QTest::mouseClick(shown.view.viewport(), Qt::LeftButton, {}, shown.row_point(1));
        QTest::mouseClick(shown.view.viewport(), Qt::LeftButton, Qt::ShiftModifier, shown.row_point(3));
        QTest::keyClick(&shown.view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("[12:00:00] line 1\n[12:00:00] line 2\n[12:00:00] line 3"));

        // Dragging selects from where the press was.
        QTest::mousePress(shown.view.viewport(), Qt::LeftButton, {}, shown.row_point(4));
        QMouseEvent move(QEvent::MouseMove, shown.row_point(2),
                         shown.view.viewport()->mapToGlobal(shown.row_point(2)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(shown.view.viewport(), &move);
        QTest::mouseRelease(shown.view.viewport(), Qt::LeftButton, {}, shown.row_point(2));
        QCOMPARE(shown.view.selected_text(),
                 QStringLiteral("[12:00:00] line 2\n[12:00:00] line 3\n[12:00:00] line 4"));

        QTest::keyClick(&shown.view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&shown.view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), shown.view.plain_text());
        QCOMPARE(shown.view.plain_text().count(QLatin1Char('\n')), 4);
    }

    void the_context_menu_copies_and_selects_all() {
        Shown shown;
        shown.log(3);
        QApplication::clipboard()->clear();
        QStringList offered;
        bool copy_enabled = true;
        // The menu runs its own event loop; answer it from there.
        auto choose = [&](const QString& wanted) {
            QTimer::singleShot(0, this, [&, wanted] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu);
                offered.clear();
                for (QAction* action : menu->actions()) {
                    offered << action->text();
                    if (action->text() == QStringLiteral("コピー"))
                        copy_enabled = action->isEnabled();
                }
                for (QAction* action : menu->actions())
                    if (action->text() == wanted)
                        action->trigger();
                menu->close();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, shown.row_point(0),
                                    shown.view.viewport()->mapToGlobal(shown.row_point(0)));
            QApplication::sendEvent(shown.view.viewport(), &event);
        };
        choose(QStringLiteral("すべて選択"));
        QCOMPARE(offered, (QStringList{QStringLiteral("コピー"), QStringLiteral("すべて選択")}));
        QVERIFY(!copy_enabled); // nothing was selected yet
        choose(QStringLiteral("コピー"));
        QVERIFY(copy_enabled);
        QCOMPARE(QApplication::clipboard()->text(), shown.view.plain_text());
    }

    // Rows added to a full view move the rows above up as pixels and paint only what came into
    // view; what reaches the screen is what a paint of the whole view draws.
    void adding_rows_paints_only_what_comes_into_view() {
        Shown shown;
        PaintRects painted;
        shown.view.viewport()->installEventFilter(&painted);
        const auto append = [&shown](int from, int count) {
            std::vector<LoggedMessage> rows;
            for (int n = from; n < from + count; ++n)
                rows.push_back(
                    at(12, 0, n % 60, QStringLiteral("📝 [WP] 記事 articles_%1.txt ✅ 行 %1").arg(n)));
            Shown::next_frame();
            shown.lines.append(rows);
        };
        append(0, 3); // the view is not full yet: the new rows go below the old ones
        QCOMPARE(painted.rects.last().top(), 0);
        painted.rects.clear();
        append(3, 2);
        QCOMPARE(painted.rects.size(), 1);
        QCOMPARE(painted.rects.last().top(), 3 * shown.view.row_height());
        QCOMPARE(painted.rects.last().height(),
                 shown.view.viewport()->height() - 3 * shown.view.row_height());

        append(5, 40); // full, and more
        for (const int count : {1, 1, 3, 1}) {
            painted.rects.clear();
            append(100, count);
            QCOMPARE(painted.rects.size(), 1);
            QVERIFY2(painted.rects.last().height() <= (count + 1) * shown.view.row_height(),
                     qPrintable(QStringLiteral("painted %1 px for %2 rows")
                                    .arg(painted.rects.last().height())
                                    .arg(count)));
        }
        const auto [on_screen, whole] = shown.on_screen_and_whole_paint();
        QCOMPARE(on_screen, whole);
    }

    // The scroll bar repaints when its handle moves or reaches an end, not for every row added: on
    // a long log the handle stays put, row after row.
    void the_scroll_bar_repaints_only_when_it_looks_different() {
        Shown shown;
        QScrollBar* bar = shown.view.verticalScrollBar();
        PaintCounter counter;
        bar->installEventFilter(&counter);
        const auto append_one = [&shown](int n) {
            Shown::next_frame();
            const LoggedMessage one = at(12, 0, 1, QStringLiteral("row %1").arg(n));
            shown.lines.append({&one, 1});
            QApplication::processEvents();
        };

        shown.log(20); // a page and a bit: the handle is long and moves with every row
        QApplication::processEvents();
        for (int n = 0; n < 5; ++n) {
            const int before = counter.paints;
            append_one(n);
            QCOMPARE(counter.paints, before + 1);
        }

        shown.log(20'000);
        Shown::next_frame();
        const int before = counter.paints;
        for (int n = 0; n < 50; ++n)
            append_one(n);
        QCOMPARE(counter.paints, before);
        QCOMPARE(bar->value(), bar->maximum());

        // Scrolled to the top, the handle moves: painted at once.
        bar->setValue(0);
        QApplication::processEvents();
        QCOMPARE(counter.paints, before + 1);
    }

    // Emptying the model (benchmarks do) leaves a view that takes new rows as before.
    void a_cleared_log_takes_new_rows() {
        Shown shown;
        shown.log(300);
        shown.lines.clear();
        QCOMPARE(shown.view.plain_text(), QString());
        shown.log(2);
        QCOMPARE(shown.view.plain_text(), QStringLiteral("[12:00:00] line 0\n[12:00:00] line 1"));
        QCOMPARE(shown.view.verticalScrollBar()->value(), shown.view.verticalScrollBar()->maximum());
    }
};

QTEST_MAIN(TestLogView)
#include "tst_log_view.moc"
