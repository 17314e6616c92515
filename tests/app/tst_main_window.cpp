/*
 * Checks the main window from outside: its layout and texts, the log lines that reach it from its
 * own thread and from workers, and what closing it stops. Tests that need a window build an
 * AppFixture, which starts the application in the constructor and supplies a folder and a clock
 * the test can set. To replay a start-up with a prepared config.json, a test writes the file,
 * deletes the window and calls start() again. Work from other threads shows only once this thread
 * runs its event loop, so those checks wait with QTRY macros.
 */
#include "support/app_fixture.h"
#include "support/outside_programs.h"

#include "core/hand_off.h"
#include "core/log_lines.h"
#include "core/settings_store.h"
#include "shell/log_view.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// Goes through QDateTime in the machine's own time zone, so 9, 5, 3 is logged as "[09:05:03]"
// wherever the test runs. A time point built from UTC would shift the expected text by the zone's
// offset.
std::chrono::system_clock::time_point local_time(int h, int m, int s) {
    const QDateTime at(QDate(2026, 12, 15), QTime(h, m, s));
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void first_start_shows_the_window_as_laid_out() {
        AppFixture f;
        MainWindow* w = f.window;
        QCOMPARE(w->windowTitle(), QStringLiteral("AI Tandrel Tool - Orvane Custom Edition"));
        QCOMPARE(w->size(), QSize(700, 850));
        QCOMPARE(w->ai_status_label->text(), QStringLiteral("現在のAI: 🔬 LM Studio モード"));
        QCOMPARE(w->ai_status_label->font().family(), QStringLiteral("MS Gothic"));
        QVERIFY(w->ai_status_label->font().bold());
        QCOMPARE(w->ai_status_label->font().pointSize(), 10);
        QVERIFY(w->ai_status_label->styleSheet().contains(QStringLiteral("#0078D4")));

        const QList<QPair<QPushButton*, QString>> buttons = {
            {w->csv_button, QStringLiteral("📊 CSV生成")},
            {w->html_button, QStringLiteral("📝 HTML生成")},
            {w->wp_button, QStringLiteral("🌐 WordPress投稿")},
            {w->settings_button, QStringLiteral("⚙ 設定")},
        };
        for (const auto& [button, text] : buttons)
            QCOMPARE(button->text(), text);
        QVERIFY(w->csv_button->styleSheet().contains(QStringLiteral("#e1f5fe")));
        QVERIFY(w->html_button->styleSheet().contains(QStringLiteral("#f1f8e9")));
        QVERIFY(w->wp_button->styleSheet().contains(QStringLiteral("#fff3e0")));
        QVERIFY(!w->settings_button->styleSheet().contains(QStringLiteral("background")));

        // Positions and heights settle only when the layout runs for a shown window, so the
        // geometry checks come after this wait, while texts and styles are read before it.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Left to right, the settings button at the right end.
        QVERIFY(w->csv_button->x() < w->html_button->x());
        QVERIFY(w->html_button->x() < w->wp_button->x());
        // At the starting width of 700 the button's right edge has to lie beyond 660.
        QVERIFY(w->settings_button->geometry().right() > w->width() - 40);

        QCOMPARE(w->log_view->font().family(), QStringLiteral("Consolas"));
        QCOMPARE(w->log_view->font().pointSize(), 10);
        QCOMPARE(w->log_view->accessibleName(), QStringLiteral("実行ログ"));
        QCOMPARE(w->log_view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(w->log_view->verticalScrollBar()->width(), 16);
        // With a window 850 high, this leaves less than 250 for everything else.
        QVERIFY(w->log_view->height() > 600); // the log fills the rest of the window
    }

    // Only the exact spelling "Ollama" gets the llama. Any other text here, "ollama" in lower case
    // included, gets the microscope and is shown as stored, and an empty name leaves the two
    // spaces around it side by side.
    void status_line_follows_the_stored_service_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ollama") << QStringLiteral("Ollama")
                                << QStringLiteral("現在のAI: 🦙 Ollama モード");
        QTest::newRow("lm studio") << QStringLiteral("LM Studio")
                                   << QStringLiteral("現在のAI: 🔬 LM Studio モード");
        QTest::newRow("other") << QStringLiteral("ollama") << QStringLiteral("現在のAI: 🔬 ollama モード");
        QTest::newRow("empty") << QString() << QStringLiteral("現在のAI: 🔬  モード");
    }
    void status_line_follows_the_stored_service() {
        QFETCH(QString, service);
        QFETCH(QString, shown);
        AppFixture f;
        f.app->settings().set("AI_SERVICE_TYPE", service.toStdString());
        f.app->update_ai_status_display();
        QCOMPARE(f.window->ai_status_label->text(), shown);

        // And at start-up, from the file.
        QVERIFY(!f.app->save_config_to_file());
        // A second fixture has its own folder, so the stored service can reach it only through the
        // copied file.
        AppFixture restarted;
        write_bytes(restarted.path(QStringLiteral("config.json")),
                    read_bytes(f.path(QStringLiteral("config.json"))));
        // The fixture has already started once without this file; that window has to go before
        // start() reads the copy.
        delete restarted.window;
        restarted.start();
        QCOMPARE(restarted.window->ai_status_label->text(), shown);
    }

    void log_lines_carry_the_time_of_the_call() {
        AppFixture f;
        f.clock.set_now(local_time(9, 5, 3));
        f.app->log(QStringLiteral("⚙ 設定を保存しました"));
        f.clock.set_now(local_time(23, 59, 59));
        // A message of two lines gets one time stamp, so two calls give three entries, the last
        // without a prefix.
        f.app->log(QStringLiteral("❌ 行1\n行2"));
        QCOMPARE(f.log_lines(), (QStringList{QStringLiteral("[09:05:03] ⚙ 設定を保存しました"),
                                             QStringLiteral("[23:59:59] ❌ 行1"), QStringLiteral("行2")}));
    }

    void worker_lines_keep_their_call_time_and_order() {
        AppFixture f;
        f.clock.set_now(local_time(10, 0, 0));
        LogFn log = f.app->log_sink();
        std::thread worker([&] {
            for (int i = 0; i < 50; ++i)
                log(QStringLiteral("line %1").arg(i));
        });
        worker.join();
        // The worker is done, but this thread has not run its event loop yet. Moving the clock an
        // hour on now tells the two possible stamps apart: a line stamped when shown would read
        // 11:00:00 instead of 10:00:00.
        f.clock.set_now(local_time(11, 0, 0));
        QTRY_COMPARE(f.log_lines().size(), qsizetype(50));
        for (int i = 0; i < 50; ++i)
            QCOMPARE(f.log_lines()[i], QStringLiteral("[10:00:00] line %1").arg(i));
        // The newest line is in view.
        QScrollBar* bar = f.window->log_view->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
    }

    void warnings_from_loading_show_once_the_log_exists() {
        AppFixture f;
        // Text that does not parse must give exactly one warning, and it has to appear in the log
        // of the window that start() builds afterwards.
        write_bytes(f.path(QStringLiteral("config.json")), "not json");
        delete f.window;
        f.start();
        const QStringList lines = f.log_lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].contains(QStringLiteral("⚠️ config.json")));
    }

    void closing_drops_later_updates_and_destroys_the_window() {
        AppFixture f;
        // The window is deleted after closing; the QPointer turns null then and so shows when it
        // happened.
        QPointer<MainWindow> window = f.window;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // A dialog's status line, standing for any widget a worker updates outside the main window.
        QLabel status(QStringLiteral("⏳ 処理中..."));
        status.show();
        const QPointer<QObject> status_target = &status;
        // The log's lines outlive the window; a line handed over after the close would reach
        // them, and the view if it were still there.
        const QPointer<LogLines> lines = window->log_view->lines();
        QVERIFY(lines);
        // Sink and hand-off are taken while the window lives, as a worker already running at the
        // close would hold them.
        LogFn log = f.app->log_sink();
        HandOff& hand_off = f.app->hand_off();
        f.app->log(QStringLiteral("⚙ shown before the close"));
        // A worker's line handed over just before the close, not shown yet; more after it.
        std::thread([&] { log(QStringLiteral("📝 before the close")); }).join();

        window->close();
        QVERIFY(!window->isVisible());
        // The label is still alive and visible, so a dead target cannot explain a missing update:
        // only the close can have dropped it.
        std::thread([&] {
            log(QStringLiteral("📝 after the close"));
            hand_off.post(status_target, [&status] { status.setText(QStringLiteral("✅ 完了")); });
        }).join();
        // Deletion waits for the event loop, so the pointer is not yet null when close() returns.
        QTRY_VERIFY(!window);
        QTest::qWait(0); // whatever was still queued has had its turn

        QVERIFY(lines);
        // The one row is the line logged on this thread before the close; both the queued worker
        // line and the later one are gone.
        QCOMPARE(lines->rowCount(), 1);
        QVERIFY(lines->line(0).endsWith(QStringLiteral("] ⚙ shown before the close")));
        QCOMPARE(status.text(), QStringLiteral("⏳ 処理中..."));
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("config.json")))); // nothing saved
    }

    // The close ends the whole process, so it runs in a program of its own, and this test reads
    // only its exit state, its output and the file it left.
    void closing_while_a_worker_writes_ends_the_process_at_once() {
        // The program directory is the executable's: a copy of the program in a folder of its own.
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("close_while_busy"));
        QVERIFY(QFile::copy(test_binary(QStringLiteral("close_while_busy")), program));
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No credential store: the person's own keyring is never asked.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        app.setProcessEnvironment(env);
        app.start(program, {});
        QVERIFY(app.waitForStarted());
        // A process that hangs on its busy worker fails here after a minute, and a crash would
        // show as an exit status other than NormalExit.
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // What the program wrote before the close was let out on the way.
        QCOMPARE(app.readAllStandardOutput(), QByteArray("started\n"));
        const QByteArray bytes = read_bytes(dir.filePath(QStringLiteral("config.json")));
        // With exceptions turned off, broken text gives a value that is not an object, so a
        // half-written file fails the next check with its first 200 bytes as the message.
        const auto saved = SettingsStore::Json::parse(bytes.toStdString(), nullptr, false);
        QVERIFY2(saved.is_object(), bytes.left(200).constData());
        // The full length shows that the write in progress was completed and not cut off by the
        // exit.
        QCOMPARE(saved["LAST_PROMPT"].get<std::string>().size(), std::size_t(100000));
    }

    // The application's model lists walk the stored folders when given none.
    void without_a_folder_the_stored_one_is_walked() {
        AppFixture f;
        QTemporaryDir ollama;
        QTemporaryDir swarm;
        QDir(ollama.path()).mkpath(u"m"_s);
        // A file "latest" in folder "m" is listed as "m:latest"; a file directly in the folder
        // keeps its plain name.
        write_bytes(ollama.filePath(u"m/latest"_s), {});
        write_bytes(swarm.filePath(u"s.safetensors"_s), {});
        f.app->settings().set_many({{"OLLAMA_MODEL_DIR", ollama.path().toStdString()},
                                    {"SWARM_MODEL_DIR", swarm.path().toStdString()}});
        QCOMPARE(f.app->get_ollama_models_from_path(), QStringList{u"m:latest"_s});
        QCOMPARE(f.app->get_swarm_models_from_path(), QStringList{u"s.safetensors"_s});
        // A folder given in the call replaces the stored one for that call only; the last check
        // shows the setting unchanged.
        QCOMPARE(f.app->get_ollama_models_from_path(swarm.path()), QStringList{u"s.safetensors"_s});
        // An empty folder passed explicitly is not the same as passing none: it gives an empty
        // list and does not fall back to the stored folder.
        QCOMPARE(f.app->get_swarm_models_from_path(QString()), QStringList());
        QCOMPARE(f.app->settings().text("OLLAMA_MODEL_DIR"), ollama.path());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
