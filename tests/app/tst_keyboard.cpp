// The main window and the four dialogs driven from the keyboard alone, on the real windows: Tab
// visits every field in the order they are seen, Escape closes a dialog as its close box does, and
// the run button is reached by Tab and pressed by Space or Enter.
#include "support/app_fixture.h"
#include "support/gate.h"

#include "fakes/fake_llm_server.h"

#include "content/ui/article_dialog.h"
#include "content/ui/keyword_table_dialog.h"
#include "settings/ui/settings_dialog.h"
#include "shell/native_dialogs.h"
#include "shell/scroll_body.h"
#include "shell/status_line.h"
#include "shell/wizard_window.h"
#include "wordpress/ui/posting_dialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Opens the window named `which` ("main" is the main window itself) and gives it the keyboard.
QWidget* open_with_keyboard(AppFixture& f, const QString& which) {
    f.window->show();
    QWidget* window = f.open_window(which);
    if (!window)
        return nullptr;
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    return window;
}

// The button that starts the window's run; null for the main window.
QPushButton* run_button_of(QWidget* window) {
    if (auto* d = window->findChild<KeywordTableDialog*>())
        return d->run_button;
    if (auto* d = window->findChild<ArticleDialog*>())
        return d->run_button;
    if (auto* d = window->findChild<PostingDialog*>())
        return d->ui().post_button;
    if (auto* d = window->findChild<SettingsDialog*>())
        return d->save_button;
    return nullptr;
}

// Every widget Tab can reach in `window`.
QList<QWidget*> tab_stops(QWidget* window) {
    QList<QWidget*> stops;
    for (QWidget* w : window->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(window) && w->isEnabled() &&
            !w->focusProxy())
            stops.append(w);
    return stops;
}

// Gives the keyboard to the first stop of the window's focus chain, as Qt does when it opens.
QWidget* focus_first(QWidget* window) {
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(window) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return w;
        }
    return nullptr;
}

// The widgets Tab visits from the window's first stop until it comes back to it.
QList<QWidget*> tab_walk(QWidget* window) {
    QWidget* first = focus_first(window);
    QList<QWidget*> walk;
    for (QWidget* at = first; at && walk.size() < 200;) {
        walk.append(at);
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
        if (at == first)
            break;
    }
    return walk;
}

// Where `w` is in the window's content, scrolled or not.
QRect place_of(QWidget* w, QWidget* window) {
    QWidget* content = window;
    if (auto* body = window->findChild<ScrollBody*>(); body && body->widget()->isAncestorOf(w))
        content = body->widget();
    return QRect(w->mapTo(content, QPoint(0, 0)), w->size());
}

QString describe(QWidget* w) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()),
             QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name));
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A box a run shows is dismissed, as the test's person would.
    void init() {
        native_dialogs::set_message_box_observer([](QMessageBox* box) { box->close(); });
    }
    void cleanup() { native_dialogs::clear_test_hooks(); }

    // Tab reaches every field once, top to bottom and, within a row, left to right.
    void tab_follows_the_order_seen_data() {
        QTest::addColumn<QString>("which");
        for (const char* which : AppFixture::window_names)
            QTest::newRow(which) << QString::fromLatin1(which);
    }
    void tab_follows_the_order_seen() {
        QFETCH(QString, which);
        AppFixture f;
        QWidget* window = open_with_keyboard(f, which);
        QVERIFY(window);
        const QList<QWidget*> walk = tab_walk(window);
        QStringList seen;
        for (QWidget* w : walk)
            seen << describe(w);
        const QString trail = seen.join(u" → "_s);
        QList<QWidget*> stops = tab_stops(window);
        if (qEnvironmentVariableIsSet("TANDREL_SHOW_WALK")) {
            qInfo().noquote() << trail;
            QStringList all;
            for (QWidget* w : stops)
                all << describe(w);
            qInfo().noquote() << all.join(u", "_s);
        }
        QCOMPARE(QSet<QWidget*>(walk.begin(), walk.end()).size(), walk.size());
        for (QWidget* stop : stops)
            QVERIFY2(walk.contains(stop), qPrintable(describe(stop) + u" never reached: "_s + trail));
        for (qsizetype i = 1; i < walk.size(); ++i) {
            const QRect before = place_of(walk[i - 1], window);
            const QRect next = place_of(walk[i], window);
            // Side by side: their heights overlap, and the next one is further right.
            const bool same_row = next.top() < before.bottom() && before.top() < next.bottom();
            const bool in_order = same_row ? next.left() > before.left() : next.top() > before.top();
            QVERIFY2(in_order, qPrintable(describe(walk[i - 1]) + u" then "_s + describe(walk[i]) +
                                          u" out of order: "_s + trail));
        }
        if (QPushButton* run = run_button_of(window))
            QVERIFY2(walk.contains(run), qPrintable(trail));
    }

    // Escape from any field of a dialog closes it as its close box does: the lock is free again.
    void escape_closes_a_dialog_from_any_field_data() {
        QTest::addColumn<QString>("which");
        for (const char* which : {"csv", "html", "wp", "settings"})
            QTest::newRow(which) << QString::fromLatin1(which);
    }
    void escape_closes_a_dialog_from_any_field() {
        QFETCH(QString, which);
        AppFixture f;
        QWidget* first = open_with_keyboard(f, which);
        QVERIFY(first);
        const int stops = int(tab_stops(first).size());
        QVERIFY(stops > 3);
        for (int stop = 0; stop < stops; ++stop) {
            QPointer<QWidget> window = open_with_keyboard(f, which);
            if (stop == 0)
                QCOMPARE(window.data(), first);
            QVERIFY(window);
            QWidget* field = tab_stops(window)[stop];
            field->setFocus(Qt::TabFocusReason);
            QCOMPARE(QApplication::focusWidget(), field);
            const QString name = describe(field);
            QTest::keyClick(field, Qt::Key_Escape);
            QVERIFY2(!f.app->is_wizard_open, qPrintable(name));
            QVERIFY2(!window->isVisible(), qPrintable(name));
            QTRY_VERIFY2(!window, qPrintable(name));
        }
    }

    // A dialog whose run is under way closes on Escape as on its close box: the run goes on, and
    // what it reports still reaches the log.
    void escape_during_a_run_closes_as_the_close_box_does() {
        AppFixture f;
        Gate gate;
        FakeLlmServer llm{FakeLlmServer::Flavour::LmStudio};
        llm.set_chat_responder([&gate](const RecordedRequest&) {
            gate.pass();
            return ScriptedReply{200, FakeLlmServer::chat_reply_body("1,旅,温泉,宿")};
        });
        const QString exe = write_bytes(f.path(u"lmstudio"_s), "#!/bin/sh\n");
        f.store().set_many({{"LMSTUDIO_URL", llm.base_url()},
                            {"LMSTUDIO_EXE_PATH", exe.toStdString()},
                            {"LMSTUDIO_MODEL", "test-model"}});
        QPointer<QWidget> window = open_with_keyboard(f, u"csv"_s);
        QVERIFY(window);
        auto* dialog = window->findChild<KeywordTableDialog*>();
        dialog->prompt_text->setPlainText(u"旅"_s);
        dialog->run_button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dialog->run_button, Qt::Key_Space);
        QTRY_VERIFY(gate.reached());
        QVERIFY(!dialog->run_button->isEnabled());

        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.data(),
                        Qt::Key_Escape);
        QVERIFY(!f.app->is_wizard_open);
        QTRY_VERIFY(!window);
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.path(u"keywords.csv"_s)), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(f.app->runs().runs_under_way(), 0, 30000);
        // The next dialog opens as usual.
        QVERIFY(open_with_keyboard(f, u"csv"_s));
    }

    // The run button, reached by Tab alone, starts the run on Space and on Enter.
    void the_run_button_is_pressed_from_the_keyboard_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("key");
        for (const char* which : {"csv", "html", "wp", "settings"}) {
            QTest::addRow("%s, Space", which) << QString::fromLatin1(which) << int(Qt::Key_Space);
            QTest::addRow("%s, Enter", which) << QString::fromLatin1(which) << int(Qt::Key_Return);
            QTest::addRow("%s, keypad Enter", which) << QString::fromLatin1(which) << int(Qt::Key_Enter);
        }
    }
    void the_run_button_is_pressed_from_the_keyboard() {
        QFETCH(QString, which);
        QFETCH(int, key);
        AppFixture f;
        QWidget* window = open_with_keyboard(f, which);
        QVERIFY(window);
        QPushButton* run = run_button_of(window);
        QVERIFY(run);
        // An empty prompt stops the keyword table's run at its check: no worker outlives the test.
        if (auto* d = window->findChild<KeywordTableDialog*>())
            d->prompt_text->clear();
        int presses = 0;
        connect(run, &QPushButton::clicked, this, [&presses] { ++presses; });
        focus_first(window);
        for (int i = 0; i < 200 && QApplication::focusWidget() != run; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), run);
        QTest::keyClick(run, Qt::Key(key));
        QCOMPARE(presses, 1);
        QCOMPARE(f.app->runs().runs_under_way(), 0);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
