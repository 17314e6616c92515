/*
 * Tests the parts the dialogs are built from: where a dialog is placed, the lock that allows one
 * dialog at a time, fields with a chooser button, pickers that ignore the wheel, the status line
 * and the text area that cuts long paragraphs into blocks. The dialog tests drive a real main
 * window from the fixture, while the others build the single widget they need. System choosers and
 * message boxes are replaced by hooks, which must be set before the click that needs them and are
 * cleared after each test.
 */
#include "support/app_fixture.h"

#include "shell/browse_field.h"
#include "shell/status_line.h"
#include "shell/text_area.h"
#include "shell/wheel_proof.h"
#include "shell/wizard_window.h"
#include "shell/native_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QWheelEvent>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Dialogs are direct children of the main window. A closed one is still counted until its object
// has been deleted, so tests wait for that before they count again.
QList<WizardWindow*> open_dialogs(MainWindow* window) {
    return window->findChildren<WizardWindow*>(Qt::FindDirectChildrenOnly);
}

QString repeated(const QString& unit, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// Puts the field's cursor `position` characters into its document.
void place_cursor(QPlainTextEdit* field, int position) {
    // textCursor() hands out a copy, so moving it has no effect on the field until it is set back.
    // A position counts the separator between two blocks as one character.
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(position);
    field->setTextCursor(cursor);
}

// One step is 120 units, an ordinary wheel notch; positive steps turn away from the user. The
// event is delivered before the function returns, so a test can check the result at once.
void turn_wheel(QWidget* widget, int steps) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestDialogKit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row, failed ones too. Without it an unused answer, or an
    // observer that refers to a finished test's locals, would reach the next test.
    void cleanup() { native_dialogs::clear_test_hooks(); }

    void placement_beside_the_main_window_data() {
        QTest::addColumn<int>("main_x");
        QTest::addColumn<int>("screen_width");
        QTest::addColumn<int>("expected_x");
        // The dialog goes 10 pixels to the right of the main window: 100 + 700 + 10 = 810, and 810
        // + 550 = 1360 still fits into 1920.
        QTest::newRow("room on the right") << 100 << 1920 << 810;
        // On the right it would end at 1300 + 710 + 550 = 2560, so it moves to the left side: 1300
        // - 550 - 10 = 740.
        QTest::newRow("no room: left side") << 1300 << 1920 << 740;
        // Neither side has room: the right would end at 1560 and the left would start at 300 - 560
        // = -260, which becomes 0.
        QTest::newRow("left side clamped to 0") << 300 << 1280 << 0;
        // Ending at 1360 on a screen 1360 wide still counts as room; with one pixel less, in the
        // next row, the left side is tried and clamped.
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

    void each_button_opens_its_dialog_beside_the_main_window_data() {
        // An index into the button list in the test body, so the two orders have to agree.
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::newRow("csv") << 0 << QStringLiteral("CSV生成") << QSize(550, 800);
        QTest::newRow("html") << 1 << QStringLiteral("HTML生成") << QSize(600, 700);
        QTest::newRow("wp") << 2 << QStringLiteral("WordPress投稿設定") << QSize(600, 850);
        QTest::newRow("settings") << 3 << QStringLiteral("詳細設定") << QSize(500, 850);
    }
    void each_button_opens_its_dialog_beside_the_main_window() {
        QFETCH(int, button);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        AppFixture f;
        MainWindow* w = f.window;
        w->move(0, 0);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QList<QPushButton*> buttons = {w->csv_button, w->html_button, w->wp_button, w->settings_button};
        buttons[button]->click();

        QCOMPARE(open_dialogs(w).size(), 1);
        WizardWindow* dialog = open_dialogs(w).first();
        QVERIFY(f.app->is_wizard_open);
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->size(), size);
        QVERIFY(dialog->isVisible());
        // The main window stays usable beside an open dialog, which is why a lock is needed
        // against opening a second one.
        QVERIFY(!dialog->isModal());
        const int screen_width = w->screen()->geometry().width();
        // The expected place is worked out from where the main window really is and how wide the
        // real screen is, as neither is known beforehand.
        QCOMPARE(dialog->pos(), wizard_position(w->x(), w->y(), w->width(), screen_width, size.width()));
        QCOMPARE(dialog->y(), w->y());
    }

    void a_second_dialog_meets_the_lock_notice() {
        AppFixture f;
        MainWindow* w = f.window;
        f.app->open_wp_wizard();
        // Turns null if the dialog is deleted, so the later check shows that this very dialog
        // survived the refused attempts.
        QPointer<WizardWindow> open = open_dialogs(w).first();

        QStringList notices;
        // Notes title and text of each box and presses OK in place of a user.
        native_dialogs::set_message_box_observer([&](QMessageBox* box) {
            notices << box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::Ok)->click();
        });
        for (QPushButton* button : {w->csv_button, w->html_button, w->wp_button, w->settings_button})
            button->click();
        const QString notice = QStringLiteral("案内|別のウィザードが既に開いています。");
        // Four notices for four buttons: the button of the dialog that is already open is refused
        // like the others.
        QCOMPARE(notices, QStringList(4, notice));
        QCOMPARE(open_dialogs(w).size(), 1);
        QVERIFY(open);
        QCOMPARE(open->windowTitle(), QStringLiteral("WordPress投稿設定"));
        QVERIFY(f.app->is_wizard_open);
    }

    void the_close_box_frees_the_lock() {
        AppFixture f;
        f.app->open_html_wizard();
        QPointer<WizardWindow> dialog = open_dialogs(f.window).first();
        dialog->close();
        // The lock is free as soon as the dialog is closed, while the object itself goes later,
        // when events are processed; hence the waiting check that follows.
        QVERIFY(!f.app->is_wizard_open);
        QTRY_VERIFY(!dialog);
        f.app->open_csv_wizard();
        QCOMPARE(open_dialogs(f.window).size(), 1);
        QCOMPARE(open_dialogs(f.window).first()->windowTitle(), QStringLiteral("CSV生成"));
    }

    void a_dialog_whose_building_throws_is_logged_and_can_be_closed() {
        AppFixture f;
        QPointer<QLabel> built;
        // The builder fails halfway, after it has put a label into the content frame. The
        // exception must not reach the caller, which still gets the window.
        WizardWindow* opened =
            f.app->open_wizard(QStringLiteral("CSV生成"), 550, 800, [&](WizardWindow*, QFrame* content) {
                built = new QLabel(QStringLiteral("半分"), content);
                throw std::runtime_error("the keyword table could not be read");
            });

        QCOMPARE(open_dialogs(f.window).size(), 1);
        QPointer<WizardWindow> dialog = open_dialogs(f.window).first();
        QCOMPARE(opened, dialog.data());
        QVERIFY(dialog->isVisible());
        QVERIFY(built); // what was built before the failure stays
        // The half-built dialog holds the lock like a complete one, and closing it further down
        // must release it.
        QVERIFY(f.app->is_wizard_open);
        QTRY_VERIFY(!f.log_lines().isEmpty());
        const QString line = f.log_lines().last();
        QVERIFY2(line.contains(QStringLiteral("] ❌ ")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("the keyword table could not be read")), qPrintable(line));

        dialog->close();
        QVERIFY(!f.app->is_wizard_open);
        QTRY_VERIFY(!dialog);
        f.app->open_html_wizard();
        QCOMPARE(open_dialogs(f.window).size(), 1);
    }

    void browse_fields_take_the_choosers_answer_and_empty_on_cancel() {
        BrowseField file_field(QStringLiteral("参照"), BrowseField::Chooser::OpenFile,
                               QStringLiteral("CSV files (*.csv)"));
        BrowseField folder_field(QStringLiteral("選択"), BrowseField::Chooser::Folder, {});
        QStringList chosen;
        // Only the folder field is listened to, so the list holds nothing from the file field.
        connect(&folder_field, &BrowseField::chosen, this, [&](const QString& text) { chosen << text; });

        native_dialogs::queue_open_file_answer(QStringLiteral("/data/keywords.csv"));
        QTest::mouseClick(file_field.button(), Qt::LeftButton);
        QCOMPARE(file_field.entry()->text(), QStringLiteral("/data/keywords.csv"));
        // An empty answer stands for a cancelled chooser. It is taken over like any other, so
        // cancelling clears a path that was there.
        native_dialogs::queue_open_file_answer(QString());
        QTest::mouseClick(file_field.button(), Qt::LeftButton);
        QCOMPARE(file_field.entry()->text(), QString());

        folder_field.entry()->setText(QStringLiteral("/old"));
        // Answers are used up in the order they were queued, one for each click.
        native_dialogs::queue_directory_answer(QStringLiteral("/models"));
        native_dialogs::queue_directory_answer(QString());
        QTest::mouseClick(folder_field.button(), Qt::LeftButton);
        QCOMPARE(folder_field.entry()->text(), QStringLiteral("/models"));
        QTest::mouseClick(folder_field.button(), Qt::LeftButton);
        QCOMPARE(folder_field.entry()->text(), QString());
        // The signal comes for a cancelled choice too, with an empty text. The /old put in by
        // setText is missing from the list, so only the chooser triggers it.
        QCOMPARE(chosen, (QStringList{QStringLiteral("/models"), QString()}));
    }

    void wheel_proof_pickers_ignore_the_wheel() {
        QWidget window;
        auto* guarded = new QSpinBox(&window);
        auto* plain = new QSpinBox(&window);
        auto* list = new QComboBox(&window);
        list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        for (QSpinBox* box : {guarded, plain}) {
            // Starting at 5 within 1 to 10 leaves room in both directions, so an unchanged value
            // cannot be due to a limit.
            box->setRange(1, 10);
            box->setValue(5);
        }
        make_wheel_proof(guarded);
        make_wheel_proof(list);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        turn_wheel(guarded, 1);
        turn_wheel(plain, 1);
        // Turned toward the user, which moves an unguarded list to its next entry. The other
        // direction could change nothing at index 0 and would prove nothing.
        turn_wheel(list, -1);
        QCOMPARE(guarded->value(), 5);
        QCOMPARE(plain->value(), 6); // the wheel does reach an unguarded picker
        QCOMPARE(list->currentIndex(), 0);
    }

    void status_line_changes_text_and_colour_together() {
        StatusLine line;
        QCOMPARE(line.text(), QString());
        // Red is the colour before any status is set, while the text is still empty.
        QCOMPARE(line.color(), QStringLiteral("red"));
        QCOMPARE(line.font().family(), QStringLiteral("MS Gothic"));
        QVERIFY(line.font().bold());
        QCOMPARE(line.alignment(), Qt::AlignCenter);
        line.set_status(QStringLiteral("完了"), QStringLiteral("blue"));
        QCOMPARE(line.text(), QStringLiteral("完了"));
        QCOMPARE(line.color(), QStringLiteral("blue"));
        // Checks that the colour has gone into the style that is painted, and is not just
        // remembered.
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
        // Room for frame and margins is allowed for, but it must stay below one more line plus 20
        // pixels.
        QVERIFY(six.text->minimumHeight() < 7 * line + 20);
        // The margins cancel out in the difference, which leaves exactly 15 - 6 = 9 lines.
        QCOMPARE(fifteen.text->minimumHeight() - six.text->minimumHeight(), 9 * line);
    }

    void long_paragraphs_come_back_whole_from_bounded_blocks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read_back"); // as the field's plain text always gave it
        QTest::addColumn<int>("blocks");

        const QString thumb = u"👍🏽"_s;            // four UTF-16 units, one character as seen
        const QString family = u"👨‍👩‍👧"_s; // eight units joined into one
        QTest::newRow("short lines stay as they are")
            << u"夕焼け\nsunset\n\n海"_s << u"夕焼け\nsunset\n\n海"_s << 4;
        // A paragraph that just fills a block is not cut, and no empty block is added after it.
        QTest::newRow("a paragraph of exactly the bound")
            << u"a"_s.repeated(field_block_length) << u"a"_s.repeated(field_block_length) << 1;
        // 50,000 times 4 units are 200,000, which at 1000 to a block gives 200 blocks of 250 emoji
        // each.
        QTest::newRow("50,000 emoji with a skin tone")
            << repeated(thumb, 50000) << repeated(thumb, 50000) << 200;
        // 2000 times 8 units are 16,000, so 16 blocks, plus one for each of the two short
        // paragraphs around them.
        QTest::newRow("joined emoji never cut inside, between other paragraphs")
            << u"前\n"_s + repeated(family, 2000) + u"\n後"_s
            << u"前\n"_s + repeated(family, 2000) + u"\n後"_s << 2 + 16;
        // The pair \\r\\n, a lone \\r and U+2029 each end one paragraph and are read back as \\n.
        // The 2500 letters take 3 blocks, with one before them and two after.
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
        // Where the current block starts in the text read back, which is the place that must lie
        // between two visible characters.
        int joined = 0;
        for (QTextBlock block = field->document()->firstBlock(); block.isValid(); block = block.next()) {
            // The length of a block includes its separator, hence the 1 taken off.
            QVERIFY2(block.length() - 1 <= field_block_length, qPrintable(QString::number(block.length())));
            characters.setPosition(joined);
            QVERIFY(characters.isAtBoundary());
            // A following block with the default state -1 begins a new paragraph, so its line
            // break counts as one character; after a cut nothing is added. In the last row the
            // blocks start at 0, 2, 1002, 2002, 2503 and 2505.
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

        // The first block fills positions 0 to 999 and its separator is at 1000. Backspace at 1001
        // must take no letter, and the Ctrl+Z after it must bring in no line break.
        place_cursor(field, 1001); // the start of the second block
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field_text(field), text);

        // With the first cut gone after the Backspace, no separator lies before position 1500, so
        // 1500 letters come before the typed y. With the cut still there it would be 1499.
        place_cursor(field, 1500);
        QTest::keyClick(field, Qt::Key_Y);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field_text(field), text.left(1500) + u"y\n"_s + text.mid(1500));

        // A shorter text put in afterwards has its undo back.
        set_field_text(field, u"短い"_s);
        // Undo takes back the typed letter and stops there: the text put in by set_field_text
        // stays.
        QTest::keyClick(field, Qt::Key_A);
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field_text(field), u"短い"_s);
    }
};

// Widgets, fonts and screens need a full QApplication.
QTEST_MAIN(TestDialogKit)
#include "tst_dialog_kit.moc"
