#include "support/app_fixture.h"

#include "shell/dialog_kit.h"
#include "shell/native_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <stdexcept>

namespace {

QList<WizardWindow*> open_dialogs(MainWindow* window) {
    return window->findChildren<WizardWindow*>(Qt::FindDirectChildrenOnly);
}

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
    void cleanup() { native_dialogs::clear_test_hooks(); }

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

    void each_button_opens_its_dialog_beside_the_main_window_data() {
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
        QVERIFY(!dialog->isModal());
        const int screen_width = w->screen()->geometry().width();
        QCOMPARE(dialog->pos(), wizard_position(w->x(), w->y(), w->width(), screen_width, size.width()));
        QCOMPARE(dialog->y(), w->y());
    }

    void a_second_dialog_meets_the_lock_notice() {
        AppFixture f;
        MainWindow* w = f.window;
        f.app->open_wp_wizard();
        QPointer<WizardWindow> open = open_dialogs(w).first();

        QStringList notices;
        native_dialogs::set_message_box_observer([&](QMessageBox* box) {
            notices << box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::Ok)->click();
        });
        for (QPushButton* button : {w->csv_button, w->html_button, w->wp_button, w->settings_button})
            button->click();
        const QString notice = QStringLiteral("案内|別のウィザードが既に開いています。");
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
        QVERIFY(!f.app->is_wizard_open);
        QTRY_VERIFY(!dialog);
        f.app->open_csv_wizard();
        QCOMPARE(open_dialogs(f.window).size(), 1);
        QCOMPARE(open_dialogs(f.window).first()->windowTitle(), QStringLiteral("CSV生成"));
    }

    void a_dialog_whose_building_throws_is_logged_and_can_be_closed() {
        AppFixture f;
        QPointer<QLabel> built;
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
        connect(&folder_field, &BrowseField::chosen, this, [&](const QString& text) { chosen << text; });

        native_dialogs::queue_open_file_answer(QStringLiteral("/data/keywords.csv"));
        QTest::mouseClick(file_field.button(), Qt::LeftButton);
        QCOMPARE(file_field.entry()->text(), QStringLiteral("/data/keywords.csv"));
        native_dialogs::queue_open_file_answer(QString());
        QTest::mouseClick(file_field.button(), Qt::LeftButton);
        QCOMPARE(file_field.entry()->text(), QString());

        folder_field.entry()->setText(QStringLiteral("/old"));
        native_dialogs::queue_directory_answer(QStringLiteral("/models"));
        native_dialogs::queue_directory_answer(QString());
        QTest::mouseClick(folder_field.button(), Qt::LeftButton);
        QCOMPARE(folder_field.entry()->text(), QStringLiteral("/models"));
        QTest::mouseClick(folder_field.button(), Qt::LeftButton);
        QCOMPARE(folder_field.entry()->text(), QString());
        QCOMPARE(chosen, (QStringList{QStringLiteral("/models"), QString()}));
    }

    void wheel_proof_pickers_ignore_the_wheel() {
        QWidget window;
        auto* guarded = new QSpinBox(&window);
        auto* plain = new QSpinBox(&window);
        auto* list = new QComboBox(&window);
        list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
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
        turn_wheel(list, -1);
        QCOMPARE(guarded->value(), 5);
        QCOMPARE(plain->value(), 6); // the wheel does reach an unguarded picker
        QCOMPARE(list->currentIndex(), 0);
    }

    void status_line_changes_text_and_colour_together() {
        StatusLine line;
        QCOMPARE(line.text(), QString());
        QCOMPARE(line.color(), QStringLiteral("red"));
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
        QVERIFY(six.text->minimumHeight() < 7 * line + 20);
        QCOMPARE(fifteen.text->minimumHeight() - six.text->minimumHeight(), 9 * line);
    }
};

QTEST_MAIN(TestDialogKit)
#include "tst_dialog_kit.moc"
