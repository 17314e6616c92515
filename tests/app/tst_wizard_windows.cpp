// The dialogs the main window's buttons open: where each goes, one at a time, and how each closes.
#include "support/app_fixture.h"

#include "shell/native_dialogs.h"
#include "shell/wizard_window.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <stdexcept>

namespace {

// Dialogs are direct children of the main window, so this counts those that still exist, including
// a closed one whose deletion is pending.
QList<WizardWindow*> open_dialogs(MainWindow* window) {
    return window->findChildren<WizardWindow*>(Qt::FindDirectChildrenOnly);
}

} // namespace

class TestWizardWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The hooks outlast a test, and the observer set below captures a local list by reference;
    // left in place, it would write to a list that is gone.
    void cleanup() { native_dialogs::clear_test_hooks(); }

    // The rows name a button by its index, because no window exists yet when they are made; the
    // test maps 0 to 3 onto its own buttons.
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
        // The dialog does not block the main window, whose buttons stay clickable; this is why
        // is_wizard_open is needed to keep a second dialog out.
        QVERIFY(!dialog->isModal());
        const int screen_width = w->screen()->geometry().width();
        // The expected place is computed from the window's actual position and width, since a
        // window manager may not honour the move to 0, 0.
        QCOMPARE(dialog->pos(), wizard_position(w->x(), w->y(), w->width(), screen_width, size.width()));
        QCOMPARE(dialog->y(), w->y());
    }

    void a_second_dialog_meets_the_lock_notice() {
        AppFixture f;
        MainWindow* w = f.window;
        f.app->open_wp_wizard();
        QPointer<WizardWindow> open = open_dialogs(w).first();

        QStringList notices;
        // Notes each notice as "title|text" and presses OK, so no box waits for a user.
        native_dialogs::set_message_box_observer([&](QMessageBox* box) {
            notices << box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::Ok)->click();
        });
        // The button of the dialog already open is among them: it too gets the notice instead of a
        // second copy, which makes four notices for four clicks.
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
        // The lock is free as soon as close() returns, while the dialog object goes only when the
        // event loop runs.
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
                // The label is parented to the content frame before the exception, so the frame
                // keeps it alive when the callback is left.
                built = new QLabel(QStringLiteral("半分"), content);
                throw std::runtime_error("the keyword table could not be read");
            });

        QCOMPARE(open_dialogs(f.window).size(), 1);
        QPointer<WizardWindow> dialog = open_dialogs(f.window).first();
        // The caller gets the half-built dialog back rather than null, and it holds the lock like
        // any other until it is closed.
        QCOMPARE(opened, dialog.data());
        QVERIFY(dialog->isVisible());
        QVERIFY(built); // what was built before the failure stays
        QVERIFY(f.app->is_wizard_open);
        QTRY_VERIFY(!f.log_lines().isEmpty());
        const QString line = f.log_lines().last();
        // The bracket ends the time stamp, so the mark has to open the message itself; the
        // exception's own text follows in the same line.
        QVERIFY2(line.contains(QStringLiteral("] ❌ ")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("the keyword table could not be read")), qPrintable(line));

        dialog->close();
        QVERIFY(!f.app->is_wizard_open);
        QTRY_VERIFY(!dialog);
        // Opening another dialog shows that the failed one left no lock behind.
        f.app->open_html_wizard();
        QCOMPARE(open_dialogs(f.window).size(), 1);
    }
};

QTEST_MAIN(TestWizardWindows)
#include "tst_wizard_windows.moc"
