/*
 * Checks the shared pieces that dialogs are built from by driving live widgets and reading back
 * their state. Clicks, keys and wheel turns go in as events, and the file choosers are answered
 * from queues filled before the click, which cleanup clears between tests. Where a test has
 * several cases, a _data slot feeds it rows. Saving is tried in a temporary folder, and the
 * background run is held at a gate so that the order of events between the two threads is fixed.
 */
#include "support/gate.h"
#include "support/manual_clock.h"

#include "core/hand_off.h"
#include "core/run_context.h"
#include "core/settings_store.h"
#include "core/worker_start.h"
#include "shell/app_style.h"
#include "shell/browse_field.h"
#include "shell/dialog_worker.h"
#include "shell/form_rows.h"
#include "shell/native_dialogs.h"
#include "shell/run_button.h"
#include "shell/settings_save.h"
#include "shell/status_line.h"
#include "shell/text_area.h"
#include "shell/wheel_proof.h"
#include "shell/wizard_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <atomic>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The unit may be several UTF-16 units long, as the joined emoji are. A count of zero or less
// gives an empty string, since the loop is not entered.
QString repeated(const QString& unit, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// Puts the field's cursor `position` characters into its document.
void place_cursor(QPlainTextEdit* field, int position) {
    // textCursor() hands back a copy, so moving it changes nothing in the field until
    // setTextCursor puts it back. The break between two blocks counts as one position, so with a
    // first block of 1000 characters the second starts at 1001.
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(position);
    field->setTextCursor(cursor);
}

// Turns the wheel over the widget's centre. One step is an angle delta of 120, a usual notch,
// positive for up and negative for down. sendEvent delivers at once, so the caller can check the
// widget right after.
void turn_wheel(QWidget* widget, int steps) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data runs before its namesake, which
// is then called once per row. QFETCH finds a column by its name and type, so both must match the
// addColumn call.
class TestDialogKit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, failed ones too, so an answer
    // left in a chooser queue cannot reach the next test.
    void cleanup() { native_dialogs::clear_test_hooks(); }

    // The expected values follow from a gap of 10. On the right, x is 100 + 700 + 10 = 810, and
    // 810 + 550 = 1360 just fits a 1360 screen. At 1359 it goes left instead, to 100 - 550 - 10 =
    // -460, raised to 0. From 1300 the left side is 1300 - 560 = 740, and from 560 it is exactly
    // 0.
    void placement_beside_the_main_window_data() {
        QTest::addColumn<int>("main_x");
        QTest::addColumn<int>("screen_width");
        QTest::addColumn<int>("expected_x");
        QTest::newRow("room on the right") << 100 << 1920 << 810;
        QTest::newRow("no room: left side") << 1300 << 1920 << 740;
        QTest::newRow("left side clamped to 0") << 300 << 1280 << 0;
        QTest::newRow("right edge exactly on the screen's") << 100 << 1360 << 810;
        QTest::newRow("one pixel too wide") << 100 << 1359 << 0;
        QTest::newRow("left side exactly at 0") << 560 << 1500 << 0;
    }
    void placement_beside_the_main_window() {
        QFETCH(int, main_x);
        QFETCH(int, screen_width);
        QFETCH(int, expected_x);
        // A 700-wide main window at y 40 and the 550-wide keyword table dialog.
        QCOMPARE(wizard_position(main_x, 40, 700, screen_width, 550), QPoint(expected_x, 40));
    }

    void browse_fields_take_the_choosers_answer_and_empty_on_cancel() {
        BrowseField file_field(QStringLiteral("参照"), BrowseField::Chooser::OpenFile,
                               QStringLiteral("CSV files (*.csv)"));
        BrowseField folder_field(QStringLiteral("選択"), BrowseField::Chooser::Folder, {});
        QStringList chosen;
        connect(&folder_field, &BrowseField::chosen, this, [&](const QString& text) { chosen << text; });

        // The answer has to be queued before the click, because the click itself asks for it. A
        // null string stands for a cancelled chooser, and the second click shows that it wipes the
        // path already in the entry.
        native_dialogs::queue_open_file_answer(QStringLiteral("/data/keywords.csv"));
        QTest::mouseClick(file_field.button(), Qt::LeftButton);
        QCOMPARE(file_field.entry()->text(), QStringLiteral("/data/keywords.csv"));
        native_dialogs::queue_open_file_answer(QString());
        QTest::mouseClick(file_field.button(), Qt::LeftButton);
        QCOMPARE(file_field.entry()->text(), QString());

        folder_field.entry()->setText(QStringLiteral("/old"));
        // Both answers are queued up front and are taken in the order given, one per click. The
        // entry starts with an old path so that the first pick is seen to replace it.
        native_dialogs::queue_directory_answer(QStringLiteral("/models"));
        native_dialogs::queue_directory_answer(QString());
        QTest::mouseClick(folder_field.button(), Qt::LeftButton);
        QCOMPARE(folder_field.entry()->text(), QStringLiteral("/models"));
        QTest::mouseClick(folder_field.button(), Qt::LeftButton);
        QCOMPARE(folder_field.entry()->text(), QString());
        // The signal comes for a cancel too, with an empty text. Setting the entry by hand above
        // sends none, or "/old" would stand first in the list.
        QCOMPARE(chosen, (QStringList{QStringLiteral("/models"), QString()}));
    }

    void wheel_proof_pickers_ignore_the_wheel() {
        QWidget window;
        auto* guarded = new QSpinBox(&window);
        auto* plain = new QSpinBox(&window);
        auto* list = new QComboBox(&window);
        list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // Starting at 5 in a range of 1 to 10 leaves room both ways, so a value that stays put is
        // not merely stopped at a limit.
        for (QSpinBox* box : {guarded, plain}) {
            box->setRange(1, 10);
            box->setValue(5);
        }
        make_wheel_proof(guarded);
        make_wheel_proof(list);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        turn_wheel(guarded, 1);
        turn_wheel(plain, 1);
        // The list stands at its first entry, where a turn up could not move it anyway. A turn
        // down would pick the second entry, so this is the direction that shows whether the wheel
        // is ignored.
        turn_wheel(list, -1);
        QCOMPARE(guarded->value(), 5);
        QCOMPARE(plain->value(), 6); // the wheel does reach an unguarded picker
        QCOMPARE(list->currentIndex(), 0);
    }

    void status_line_changes_text_and_colour_together() {
        StatusLine line;
        QCOMPARE(line.text(), QString());
        QCOMPARE(line.color(), QStringLiteral("red"));
        // family() gives the name that was asked for, not the font found for it, so this holds on
        // a machine without that font.
        QCOMPARE(line.font().family(), QStringLiteral("MS Gothic"));
        QVERIFY(line.font().bold());
        QCOMPARE(line.alignment(), Qt::AlignCenter);
        line.set_status(QStringLiteral("完了"), QStringLiteral("blue"));
        QCOMPARE(line.text(), QStringLiteral("完了"));
        QCOMPARE(line.color(), QStringLiteral("blue"));
        QVERIFY(line.styleSheet().contains(QStringLiteral("blue")));
    }

    void scrolled_text_wraps_anywhere_and_is_h_lines_high() {
        QWidget parent;
        const ScrolledText six = create_scrolled_text(&parent, 6);
        const ScrolledText fifteen = create_scrolled_text(&parent, 15);
        QCOMPARE(six.text->parentWidget(), six.frame);
        QCOMPARE(six.text->wordWrapMode(), QTextOption::WrapAnywhere);
        const int line = QFontMetrics(six.text->font()).lineSpacing();
        QVERIFY(six.text->minimumHeight() >= 6 * line);
        // What the height holds beyond the six lines must stay under one line plus 20 pixels.
        QVERIFY(six.text->minimumHeight() < 7 * line + 20);
        // 15 - 6 = 9 lines exactly: whatever is added for margins must not depend on the number of
        // lines.
        QCOMPARE(fifteen.text->minimumHeight() - six.text->minimumHeight(), 9 * line);
    }

    void long_paragraphs_come_back_whole_from_bounded_blocks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read_back"); // as the field's plain text always gave it
        QTest::addColumn<int>("blocks");

        // Block counts are worked out from a bound of 1000 UTF-16 units. A thumb takes 4 units, so
        // 250 fill a block and 50,000 need 200. A family takes 8, so 125 fill a block and 2000
        // need 16, plus one block for each short paragraph around them.
        const QString thumb = u"👍🏽"_s;            // four UTF-16 units, one character as seen
        const QString family = u"👨‍👩‍👧"_s; // eight units joined into one
        QTest::newRow("short lines stay as they are")
            << u"夕焼け\nsunset\n\n海"_s << u"夕焼け\nsunset\n\n海"_s << 4;
        QTest::newRow("a paragraph of exactly the bound")
            << u"a"_s.repeated(field_block_length) << u"a"_s.repeated(field_block_length) << 1;
        QTest::newRow("50,000 emoji with a skin tone")
            << repeated(thumb, 50000) << repeated(thumb, 50000) << 200;
        QTest::newRow("joined emoji never cut inside, between other paragraphs")
            << u"前\n"_s + repeated(family, 2000) + u"\n後"_s
            << u"前\n"_s + repeated(family, 2000) + u"\n後"_s << 2 + 16;
        // CR LF counts as one break, and a lone CR and U+2029 as one each; they are read back as
        // plain line feeds. The 2500 letters take blocks of 1000, 1000 and 500, which with a, c
        // and d makes 6.
        QTest::newRow("line ends Qt reads as breaks, around a long paragraph")
            << u"a\r\n"_s + u"b"_s.repeated(2500) + u"\rc\u2029d"_s
            << u"a\n"_s + u"b"_s.repeated(2500) + u"\nc\nd"_s << 1 + 3 + 2;
    }
    void long_paragraphs_come_back_whole_from_bounded_blocks() {
        QFETCH(QString, text);
        QFETCH(QString, read_back);
        QFETCH(int, blocks);

        QWidget parent;
        QPlainTextEdit* field = create_scrolled_text(&parent, 4).text;
        set_field_text(field, text);
        QCOMPARE(field_text(field), read_back);
        QCOMPARE(field->document()->blockCount(), blocks);
        // No block longer than the bound, and every cut falls between characters as they are seen.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, read_back);
        // Offset in read_back at which the current block starts. In the line ends row the blocks
        // start at 0, 2, 1002, 2002, 2503 and 2505.
        int joined = 0;
        for (QTextBlock block = field->document()->firstBlock(); block.isValid(); block = block.next()) {
            // length() counts the block's closing separator as well, so one is taken off to get
            // the text's own length.
            QVERIFY2(block.length() - 1 <= field_block_length, qPrintable(QString::number(block.length())));
            characters.setPosition(joined);
            QVERIFY(characters.isAtBoundary());
            // A state of -1 is Qt's default for a block nobody has marked, so a next block with -1
            // begins a new paragraph and a line feed is counted. Any other state marks the next
            // block as a continuation, with nothing between the two in the text.
            joined +=
                block.text().size() + (block.next().isValid() && block.next().userState() == -1 ? 1 : 0);
        }
    }

    // Typing into a cut paragraph keeps it one paragraph; a line break typed into it is a real one,
    // and undo cannot turn a cut into a line break.
    void typing_into_a_cut_paragraph() {
        QWidget parent;
        QPlainTextEdit* field = create_scrolled_text(&parent, 4).text;
        const QString text = u"x"_s.repeated(2500); // blocks of 1000, 1000 and 500
        set_field_text(field, text);

        place_cursor(field, 1001); // the start of the second block
        // Backspace here takes out the cut between two blocks, not a character. After the undo key
        // the text must still be whole: no letter lost and no line feed gained.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field_text(field), text);

        // Position 1500 has 1500 letters before it because the first two blocks are now joined.
        // Were the cut back after the undo, its separator would take one position and the y would
        // land after 1499 letters.
        place_cursor(field, 1500);
        QTest::keyClick(field, Qt::Key_Y);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field_text(field), text.left(1500) + u"y\n"_s + text.mid(1500));

        // A shorter text put in afterwards has its undo back.
        set_field_text(field, u"短い"_s);
        QTest::keyClick(field, Qt::Key_A);
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field_text(field), u"短い"_s);
    }

    // Each row stands the gaps it was given from its neighbours, and the rows keep to the top; a
    // line holds its widgets at its left, each the given gap after the one before.
    void rows_stand_the_gaps_they_are_given() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // The column's own margins and spacing are set to zero so that the positions below come
        // from the gaps given to the rows alone.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        FormRows rows(column);
        auto* first = new QLabel(u"一"_s);
        rows.add(first, 10, 5);
        QLabel* heading = rows.label(u"見出し"_s, 3);
        auto* left = new QPushButton(u"左"_s);
        auto* right = new QPushButton(u"右"_s);
        // The arguments are the gap above, the gap below and the indent at the left, as the checks
        // on left and box show.
        rows.line(0, 4, 25).add(left).add(right, 7).gap(9);
        auto* box = new QFrame;
        FormRows inner = rows.nest(box, QMargins(15, 11, 15, 11), 6);
        auto* inside = new QPushButton(u"中"_s);
        inner.add_at_left(inside);
        rows.end();
        // The window is much taller than its rows need, so rows that shared out the spare height
        // would fail the checks below.
        window.resize(400, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(first->y(), 10);
        // QRect's bottom() is top + height - 1, hence the + 1 to reach the first free pixel. The 5
        // below one row and the 3 above the next add up; the larger does not win.
        QCOMPARE(heading->y(), first->geometry().bottom() + 1 + 5 + 3);
        QCOMPARE(heading->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(left->pos(), QPoint(25, heading->geometry().bottom() + 1));
        QCOMPARE(right->x(), left->geometry().right() + 1 + 7);
        QCOMPARE(right->width(), right->sizeHint().width());
        QCOMPARE(box->y(), left->geometry().bottom() + 1 + 4 + 6);
        QCOMPARE(inside->pos(), QPoint(15, 11));
        QCOMPARE(inside->width(), inside->sizeHint().width());
        QCOMPARE(box->height(), 11 + inside->height() + 11);
    }

    void buttons_look_as_asked_data() {
        QTest::addColumn<bool>("run");
        QTest::addColumn<bool>("heading_font");
        QTest::addColumn<bool>("padded");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("margin");
        // The last two columns give the least height of a run button: lines times the font's line
        // spacing, plus the margin. With a spacing of 15, two lines and 12 make 42. Plain buttons
        // set no least height, so their rows hold 0.
        QTest::newRow("run button, two lines") << true << false << true << 2 << 12;
        QTest::newRow("run button in the heading font, three lines") << true << true << false << 3 << 8;
        QTest::newRow("plain button") << false << false << true << 0 << 0;
        QTest::newRow("plain button without padding") << false << false << false << 0 << 0;
    }
    void buttons_look_as_asked() {
        QFETCH(bool, run);
        QFETCH(bool, heading_font);
        QFETCH(bool, padded);
        QFETCH(int, lines);
        QFETCH(int, margin);
        QWidget parent;
        // The font is left unset unless the row asks for the heading font, and the button must
        // then keep the application's font.
        ButtonLook look{u"#2E7D32"_s, padded};
        if (heading_font)
            look.font = gothic_font(10, true);
        QPushButton* button = run ? make_run_button(u"🚀 作成"_s, look, &parent, lines, margin)
                                  : make_plain_button(u"💾 保存"_s, look, &parent);
        QCOMPARE(button->parentWidget(), &parent);
        QVERIFY(button->styleSheet().contains(u"background-color: #2E7D32;"_s));
        QCOMPARE(button->styleSheet().contains(u"color: white;"_s), run);
        QCOMPARE(button->styleSheet().contains(u"padding: 4px;"_s), padded);
        QCOMPARE(button->font().family(), heading_font ? u"MS Gothic"_s : QApplication::font().family());
        QCOMPARE(button->minimumHeight(),
                 run ? lines * QFontMetrics(button->font()).lineSpacing() + margin : 0);
        // A plain button without a background keeps the style's own look.
        QVERIFY(make_plain_button(u"💾 保存"_s, {}, &parent)->styleSheet().isEmpty());
    }

    // The values reach the store either way; a file that cannot be written is one log line with
    // the reason, and the status line in red where there is one.
    void a_save_that_fails_is_logged_and_shown_in_red_data() {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("with_status");
        QTest::newRow("saved") << true << true;
        QTest::newRow("not written, with a status line") << false << true;
        QTest::newRow("not written, without one") << false << false;
    }
    void a_save_that_fails_is_logged_and_shown_in_red() {
        QFETCH(bool, writable);
        QFETCH(bool, with_status);
        QTemporaryDir dir;
        ManualClock clock;
        SettingsStore settings(dir.path(), nullptr, clock, [](const QString&) {});
        // The config is loaded before the blocking folder is made, so the folder gets in the way
        // of the save and not of the load.
        settings.load_config();
        if (!writable)
            QVERIFY(QDir(dir.path()).mkdir(u"config.json"_s)); // a folder cannot be replaced by a file
        QStringList logged;
        RunContext context;
        context.settings = &settings;
        context.log = [&logged](const QString& message) { logged << message; };
        StatusLine status;
        // The line starts with a blue success message, so a failure that reaches it shows as a
        // change, and a line that was not passed in can be seen to be untouched.
        status.set_status(u"✅ 設定を保存しました"_s, u"blue"_s);

        const bool saved = store_and_save(context, with_status ? &status : nullptr, {{"GEN_COUNT", "7"}});
        QCOMPARE(saved, writable);
        // Checked for failed saves too: the store holds the new value even when the file could not
        // be written.
        QCOMPARE(settings.text("GEN_COUNT"), u"7"_s);
        if (writable) {
            QVERIFY(logged.isEmpty());
            QCOMPARE(status.color(), u"blue"_s);
            QFile file(QDir(dir.path()).filePath(u"config.json"_s));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains("\"GEN_COUNT\": \"7\""));
            return;
        }
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged[0].startsWith(u"❌ 設定の保存に失敗しました: "_s), qPrintable(logged[0]));
        // The status line gets the short message, while the reason after the colon goes to the log
        // alone.
        QCOMPARE(status.text(), with_status ? u"❌ 設定の保存に失敗しました"_s : u"✅ 設定を保存しました"_s);
        QCOMPARE(status.color(), with_status ? u"red"_s : u"blue"_s);
    }

    // The button a click disabled comes back once the run has ended, even by throwing, unless the
    // dialog has gone by then; a run that cannot start puts it back at once and says why.
    void a_run_gives_its_button_back_data() {
        QTest::addColumn<bool>("thread");
        QTest::addColumn<bool>("dialog_stays");
        QTest::newRow("the run ends") << true << true;
        QTest::newRow("the dialog closed meanwhile") << true << false;
        QTest::newRow("no thread to run on") << false << true;
    }
    void a_run_gives_its_button_back() {
        QFETCH(bool, thread);
        QFETCH(bool, dialog_stays);
        HandOff hand_off;
        QStringList logged;
        RunContext context;
        context.hand_off = &hand_off;
        context.log = [&logged](const QString& message) { logged << message; };
        // Made on the heap so that the test can delete the dialog, and with it its children, while
        // the run is still going. The QPointer turns null when the button is destroyed.
        auto* dialog = new QWidget;
        auto* status = new StatusLine(dialog);
        auto* button = new QPushButton(dialog);
        const QPointer<QPushButton> watched(button);
        // Stands in for the click, which disables the button before the run is started.
        button->setEnabled(false);
        Gate gate;
        std::atomic<bool> ran{false};
        if (!thread)
            refuse_worker_starts(1);

        // The run holds gate and ran by reference, so this test has to see the worker finished
        // before they go out of scope.
        const bool started =
            start_button_run(context, dialog, status, button, u"❌ 作成に失敗しました"_s, [&] {
                gate.pass();
                ran = true;
                throw std::runtime_error("the run failed");
            });
        QCOMPARE(started, thread);
        if (!thread) {
            // Checked without turning the event loop: on a refused start the button and the
            // message are put right before the call returns, and the work is not run on the
            // calling thread instead.
            QVERIFY(button->isEnabled());
            QCOMPARE(status->text(), u"❌ 作成に失敗しました"_s);
            QCOMPARE(status->color(), u"red"_s);
            QCOMPARE(logged.size(), 1);
            QVERIFY2(logged[0].startsWith(u"❌ 実行を開始できませんでした: "_s), qPrintable(logged[0]));
            QVERIFY(!ran);
            delete dialog;
            return;
        }
        // Once the gate is reached the worker is inside the run and stays there, so the button
        // must still be disabled. Deleting the dialog before the gate opens makes sure that the
        // run ends after the dialog has gone.
        QTRY_VERIFY(gate.reached());
        QVERIFY(!button->isEnabled());
        if (!dialog_stays)
            delete dialog;
        gate.open();
        QTRY_COMPARE(workers_running(), 0);
        QVERIFY(ran);
        // Once a task handed over after the run's own has run, the run's has too.
        QObject marker;
        bool marked = false;
        hand_off.post(&marker, [&marked] { marked = true; });
        QTRY_VERIFY(marked);
        if (dialog_stays) {
            QVERIFY(button->isEnabled());
            delete dialog;
        } else {
            QVERIFY(!watched);
        }
        // The exception thrown by the run leaves no line in this log, whether or not the dialog is
        // still there.
        QVERIFY(logged.isEmpty());
    }
};

// The main made here creates the QApplication that widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestDialogKit)
#include "tst_dialog_kit.moc"
