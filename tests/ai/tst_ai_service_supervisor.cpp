/*
 * Runs the supervisor's check against fake servers and small recording scripts, and compares its
 * log lines, its sleeps, the probe limits it asks for and the programs it starts. A Scene points
 * both services at one port and hands the supervisor the fixture's store, log and clock. The
 * started programs are separate processes that leave lines in ".calls" files, so the tests poll
 * those files instead of reading them once. A fake `ollama` is found through a folder put first on
 * PATH, and it is removed before each test so that no row sees the one before.
 */
#include "fakes/fake_llm_server.h"
#include "support/outside_programs.h"
#include "support/settings_fixture.h"

#include "ai/ai_service_supervisor.h"
#include "platform/http_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <optional>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The expected log lines are spelled out here in full, so changing a word or a symbol in the
// supervisor's messages fails these tests.
const QString ollama_starting = QStringLiteral("🚀 Ollamaアプリを起動します...");
const QString ollama_waiting = QStringLiteral("⏳ Ollamaの起動を待機中...");
const QString bad_path = QStringLiteral("❌ LM Studio の実行パスが正しくありません。");
const QString lm_ready = QStringLiteral("✅ LM Studio は既に準備完了しています。");
const QString lm_starting = QStringLiteral("🚀 LM Studio を起動します...");
const QString lm_waiting =
    QStringLiteral("🤖 APIサーバーの準備ができるまで待機します...");
const QString lm_started = QStringLiteral("✅ LM Studio API サーバーが正常に起動しました。");
const QString lm_going_on = QStringLiteral(
    "⚠️ LM Studioの起動を確認できませんでしたが、処理を続行します。");

// The line for try `n` of ten: checking(3) ends in "(3/10回目)".
QString checking(int n) {
    return QStringLiteral("🔄 接続確認中... (%1/10回目)").arg(n);
}

// How long a test waits at most for a started program to leave its mark, even with every core busy.
constexpr int process_wait_ms = 60000;

// Whether anything serves HTTP on `port`; a loaded machine may take its time to say so.
bool answers(int port) {
    // Any HTTP answer counts, whatever its status, because only `completed` is looked at.
    platform::HttpRequest probe;
    probe.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    probe.connect_timeout = 5s;
    probe.wait_timeout = 5s;
    return platform::http_send(probe).completed;
}

// Waits, for real, until a server started by a script answers on `port`.
void wait_until_answering(int port) {
    // Gives up after about 30 s without failing the test, so a caller that depends on the server
    // has to check answers() afterwards. The time is looked at between tries only, so the last try
    // may run past it.
    QElapsedTimer timer;
    timer.start();
    while (!answers(port) && timer.elapsed() < 30000)
        QThread::msleep(20);
}

} // namespace

// The folder on PATH belongs to the test object and so outlives every test function, while each
// Scene brings its own store, log and clock.
class TestAiServiceSupervisor : public QObject {
    Q_OBJECT

    QTemporaryDir m_bin; // holds the fake `ollama` put on PATH
    // PATH as it was before initTestCase() changed it; cleanupTestCase() puts it back.
    QByteArray m_path;

    // A settings fixture whose addresses point at `port` for both services.
    struct Scene {
        // Without a port given, a free one is taken, on which nothing answers until a launched
        // script starts serving there.
        explicit Scene(const QString& service, int port = free_local_port()) : port(port) {
            f.store.set("AI_SERVICE_TYPE", service.toStdString());
            // Both services get the same address, so a probe arrives at the same server whichever
            // service the supervisor settles on.
            const std::string url = "http://127.0.0.1:" + std::to_string(port);
            f.store.set("OLLAMA_URL", url);
            f.store.set("LMSTUDIO_URL", url);
        }
        // A server started by a script is a process of its own and would go on running after the
        // test. This body runs before the members are destroyed, so the pid file can still be
        // found through `f`.
        ~Scene() { stop_process_in(f.dir.filePath(QStringLiteral("server.pid"))); }
        QString file(const QString& name) const { return f.dir.filePath(name); }
        AiServiceStatus ensure(const QString& ollama_app = {}) {
            return ensure_ai_service_visible(f.store, f.log_sink(), f.clock, ollama_app);
        }
        // An executable that records its start and, when asked, becomes the server on `port`.
        QString launcher(const QString& name, const QString& flavour = {}) {
            // The file name ties the script to its record: calls() with the same `name` reads what
            // this script wrote.
            const QString path = file(name);
            // With no flavour the script only records its start. With one it goes on to serve on
            // `port` and leaves its process ID in server.pid, where the destructor looks; as that
            // name is fixed, a scene can hold one such server.
            write_recording_script(
                path, file(name + QStringLiteral(".calls")),
                flavour.isEmpty() ? QString()
                                  : fake_server_command(flavour, port, file(QStringLiteral("server.pid"))));
            return path;
        }
        // A program that was never started has written no record, and the tests count on that
        // reading as an empty list.
        QStringList calls(const QString& name) const {
            return file_lines(file(name + QStringLiteral(".calls")));
        }

        int port;
        SettingsFixture f;
    };

    // `then` is the command the script goes on with after recording its start; empty means it only
    // records.
    void put_fake_ollama_on_path(const QString& then) {
        write_recording_script(m_bin.filePath(QStringLiteral("ollama")),
                               m_bin.filePath(QStringLiteral("ollama.calls")), then);
    }
    QStringList ollama_calls() const { return file_lines(m_bin.filePath(QStringLiteral("ollama.calls"))); }

private Q_SLOTS:
    void initTestCase() {
        // With a real `ollama` installed, the rows that expect none to be found would start it. A
        // failure here keeps the test functions from running.
        QVERIFY(QStandardPaths::findExecutable(QStringLiteral("ollama")).isEmpty());
        m_path = qgetenv("PATH");
        // The fake's folder goes first because the search takes the first match. The scripts still
        // need the old entries after it for their own commands.
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
    }
    // Runs before every test function and every data row. Removing a file that is not there only
    // returns false, so no check is needed first.
    void init() {
        QFile::remove(m_bin.filePath(QStringLiteral("ollama")));
        QFile::remove(m_bin.filePath(QStringLiteral("ollama.calls")));
    }
    void cleanupTestCase() { qputenv("PATH", m_path); }

    void lm_studio_needs_a_path_that_exists_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("exe");
        QTest::newRow("empty path") << QStringLiteral("LM Studio") << QString();
        QTest::newRow("missing file")
            << QStringLiteral("LM Studio") << QStringLiteral("/nonexistent/LM Studio.exe");
        // A type other than the exact "Ollama" is handled as LM Studio, so these rows end with LM
        // Studio's message about the path.
        QTest::newRow("service type empty") << QString() << QString();
        QTest::newRow("service type lower case") << QStringLiteral("ollama") << QString();
    }
    void lm_studio_needs_a_path_that_exists() {
        QFETCH(QString, service);
        QFETCH(QString, exe);
        // A server really is answering on the port, which shows that the path is checked first:
        // with a bad path the result is not ready although a probe would have succeeded.
        FakeLlmServer running(FakeLlmServer::Flavour::LmStudio);
        Scene s(service, running.port());
        s.f.store.set("LMSTUDIO_EXE_PATH", exe.toStdString());
        const AiServiceStatus status = s.ensure();
        QVERIFY(!status.ready);
        // A bad path is reported through the log alone; the launch error is kept for a program
        // that exists but cannot be opened.
        QVERIFY(!status.launch_error);
        QCOMPARE(s.f.log_lines(), QStringList{bad_path});
        QVERIFY(running.requests().empty()); // a running server is not even asked
    }

    void lm_studio_already_serving() {
        FakeLlmServer running(FakeLlmServer::Flavour::LmStudio);
        Scene s(QStringLiteral("LM Studio"), running.port());
        // The path has to name an existing file even though the server is already up, or the check
        // would end at the path message.
        s.f.store.set("LMSTUDIO_EXE_PATH", s.launcher(QStringLiteral("lmstudio")).toStdString());
        QVERIFY(s.ensure().ready);
        QCOMPARE(s.f.log_lines(), QStringList{lm_ready});
        // A single probe with LM Studio's 500 ms limit settles it, with no sleep.
        QCOMPARE(s.f.clock.answer_limits(), std::vector<std::chrono::milliseconds>{500ms});
        QVERIFY(s.f.clock.sleeps().empty());
        QCOMPARE(running.requests().size(), std::size_t(1));
    }

    // LM Studio is started and waited for: ten tries, each a 3 s wait and a probe given 2 s.
    void lm_studio_is_started_and_waited_for_data() {
        QTest::addColumn<QString>("server"); // on LM Studio's port while it is waited for
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("tries");
        // Thirteen lines in all: two at the start, one for each of the ten tries, and the one
        // saying that the run goes on regardless.
        QStringList never{lm_starting, lm_waiting};
        for (int n = 1; n <= 10; ++n)
            never << checking(n);
        never << lm_going_on;
        // One try is enough, because the server comes up during the first sleep and the probe
        // after it succeeds.
        QTest::newRow("answers during the wait")
            << u"started by LM Studio"_s << QStringList{lm_starting, lm_waiting, lm_started} << 1;
        QTest::newRow("never answers") << u"none"_s << never << 10;
        // A 503 is still an answer, so the progress line for an unanswered probe is left out, yet
        // all ten tries are used up.
        QTest::newRow("answers another status throughout, no progress lines")
            << u"503 throughout"_s << QStringList{lm_starting, lm_waiting, lm_going_on} << 10;
    }
    void lm_studio_is_started_and_waited_for() {
        QFETCH(QString, server);
        QFETCH(QStringList, lines);
        QFETCH(int, tries);
        std::optional<FakeLlmServer> loading;
        if (server == u"503 throughout"_s) {
            loading.emplace(FakeLlmServer::Flavour::LmStudio);
            ScriptedReply not_ready;
            not_ready.status = 503;
            loading->set_probe_reply(not_ready);
        }
        // The port of the 503 server when there is one, else a free port that stays silent unless
        // the launched script serves on it.
        Scene s(QStringLiteral("LM Studio"), loading ? loading->port() : free_local_port());
        const bool serves = server == u"started by LM Studio"_s;
        s.f.store.set("LMSTUDIO_EXE_PATH",
                      s.launcher(QStringLiteral("lmstudio"), serves ? QStringLiteral("lmstudio") : QString())
                          .toStdString());
        // While the supervisor "waits" its 3 s, the started program comes up for real.
        if (serves)
            s.f.clock.on_sleep([&s](std::chrono::milliseconds) { wait_until_answering(s.port); });

        // Ready is expected in all three rows: running out of tries is logged but does not stop
        // the caller.
        QVERIFY(s.ensure().ready);

        QCOMPARE(s.f.log_lines(), lines);
        // One 3 s sleep for each try, so the row that never answers adds up to 30 s on the clock.
        QCOMPARE(s.f.clock.sleeps(), std::vector<std::chrono::milliseconds>(std::size_t(tries), 3s));
        // The 500 ms probe comes before the launch and each try adds one of 2 s: one try gives
        // {500ms, 2s}, ten tries give eleven limits.
        std::vector<std::chrono::milliseconds> limits{500ms};
        limits.insert(limits.end(), std::size_t(tries), 2s);
        QCOMPARE(s.f.clock.answer_limits(), limits);
        if (loading)
            QCOMPARE(loading->requests().size(), limits.size());
        // The supervisor does not wait for the script to write its record, so the test polls for
        // it. Exactly one line shows that the program is not started again at each try.
        QTRY_COMPARE_WITH_TIMEOUT(s.calls(QStringLiteral("lmstudio")).size(), 1, process_wait_ms);
    }

    void lm_studio_that_cannot_be_opened_is_the_callers_error_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("plain file") << false;
        QTest::newRow("folder") << true;
    }
    void lm_studio_that_cannot_be_opened_is_the_callers_error() {
        QFETCH(bool, folder);
        if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            QSKIP("a desktop handler is installed here, so the file would open");
        Scene s(QStringLiteral("LM Studio"));
        // The path exists in both rows, so the path check passes and the failure comes from the
        // attempt to open it.
        const QString exe = s.file(QStringLiteral("LM Studio"));
        if (folder)
            QVERIFY(QDir().mkdir(exe));
        else
            write_bytes(exe, "not a program");
        s.f.store.set("LMSTUDIO_EXE_PATH", exe.toStdString());
        const AiServiceStatus status = s.ensure();
        QVERIFY(!status.ready);
        // The left side has to come first: the error text may be read only when there is one.
        QVERIFY(status.launch_error && !status.launch_error->isEmpty());
        // The waiting line is absent because the check ends at the failed launch; the reason goes
        // to the caller in the status, not to the log.
        QCOMPARE(s.f.log_lines(), QStringList{lm_starting});
    }

    void ollama_already_serving_still_gets_the_start_command() {
        FakeLlmServer running(FakeLlmServer::Flavour::Ollama);
        // The fake only records, since the server this test needs is already running.
        put_fake_ollama_on_path({});
        Scene s(QStringLiteral("Ollama"), running.port());
        QVERIFY(s.ensure().ready);
        QVERIFY(s.f.log_lines().isEmpty());
        QCOMPARE(s.f.clock.answer_limits(), std::vector<std::chrono::milliseconds>{100ms});
        QVERIFY(s.f.clock.sleeps().empty());
        // The script records its arguments after "started", so this also checks that the command
        // was `ollama serve`. Reading the record once could be too early, as the script runs on
        // its own time.
        QTRY_COMPARE_WITH_TIMEOUT(ollama_calls(), QStringList{QStringLiteral("started serve")},
                                  process_wait_ms);
    }

    // Ollama does not answer its probe in time: its application is started, whatever is or is not
    // installed, and the run goes on after 5 s.
    void silent_ollama_is_started_and_waited_for_data() {
        QTest::addColumn<QString>("server");  // on Ollama's port: none, or one holding its answer
        QTest::addColumn<QString>("app");     // at the application's install path
        QTest::addColumn<QString>("on_path"); // an `ollama` command on PATH
        QTest::addColumn<QString>("started"); // what recorded a start
        QTest::newRow("ollama on PATH starts serving")
            << u"none"_s << u"none"_s << u"serving"_s << u"ollama"_s;
        // The probe is given its real 0.1 s: an answer held back is too late whatever the load.
        QTest::newRow("an answer slower than the probe counts as silent")
            << u"holding its answer"_s << u"none"_s << u"none"_s << QString();
        // Having nothing to start is no error: the row expects the same log lines, the same 5 s
        // sleep and a ready result.
        QTest::newRow("nowhere to be found") << u"none"_s << u"missing"_s << u"none"_s << QString();
        QTest::newRow("the installed application is opened")
            << u"none"_s << u"file"_s << u"none"_s << u"app"_s;
        // A folder at the install path is passed over and the command on PATH is started in its
        // place.
        QTest::newRow("a folder where the application should be is not opened")
            << u"none"_s << u"folder"_s << u"recording"_s << u"ollama"_s;
    }
    void silent_ollama_is_started_and_waited_for() {
        QFETCH(QString, server);
        QFETCH(QString, app);
        QFETCH(QString, on_path);
        QFETCH(QString, started);
        std::optional<FakeLlmServer> slow;
        if (server == u"holding its answer"_s) {
            slow.emplace(FakeLlmServer::Flavour::Ollama);
            ScriptedReply held;
            held.body = "Ollama is running";
            held.content_type = "text/plain";
            // The request is accepted but its answer is withheld, which differs from a port where
            // nobody listens: here only the probe's limit ends the wait.
            held.held = true;
            slow->set_probe_reply(held);
        }
        Scene s(QStringLiteral("Ollama"), slow ? slow->port() : free_local_port());
        // The clock has to hand out the supervisor's own 100 ms here, since this row is about that
        // limit being too short for the answer.
        if (slow)
            s.f.clock.give_answer_limits_as_asked();
        // With "none" nothing is written, and init() has already removed the command left by the
        // row before.
        if (on_path == u"serving"_s)
            put_fake_ollama_on_path(
                fake_server_command(QStringLiteral("ollama"), s.port, s.file(QStringLiteral("server.pid"))));
        else if (on_path == u"recording"_s)
            put_fake_ollama_on_path({});
        // Stays empty for "none", which is what ensure() passes by default. For "folder" it is
        // assigned inside the argument of QVERIFY, which is always evaluated.
        QString app_path;
        if (app == u"missing"_s)
            app_path = s.file(QStringLiteral("no such app"));
        else if (app == u"file"_s)
            app_path = s.launcher(QStringLiteral("ollama app"));
        else if (app == u"folder"_s)
            QVERIFY(QDir().mkdir(app_path = s.file(QStringLiteral("ollama app.exe"))));

        QVERIFY(s.ensure(app_path).ready);

        QCOMPARE(s.f.log_lines(), (QStringList{ollama_starting, ollama_waiting}));
        // One fixed sleep with no probe after it: the limits below hold just the 100 ms of the
        // first probe, so nothing confirms that Ollama came up.
        QCOMPARE(s.f.clock.sleeps(), std::vector<std::chrono::milliseconds>{5s});
        QCOMPARE(s.f.clock.answer_limits(), std::vector<std::chrono::milliseconds>{100ms});
        if (started == u"ollama"_s)
            QTRY_COMPARE_WITH_TIMEOUT(ollama_calls(), QStringList{QStringLiteral("started serve")},
                                      process_wait_ms);
        if (started == u"app"_s)
            QTRY_COMPARE_WITH_TIMEOUT(s.calls(QStringLiteral("ollama app")).size(), 1, process_wait_ms);
        if (started.isEmpty())
            QVERIFY(ollama_calls().isEmpty() && s.calls(QStringLiteral("ollama app")).isEmpty());
        // wait_until_answering() returns quietly when its time is up, so the check after it is
        // what fails the test if the server never came.
        if (on_path == u"serving"_s) {
            wait_until_answering(s.port);
            QVERIFY(answers(s.port)); // the started program really serves
        }
    }

    void an_ollama_app_that_cannot_be_opened_ends_the_check() {
        if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            QSKIP("a desktop handler is installed here, so the file would open");
        Scene s(QStringLiteral("Ollama"));
        const QString app = s.file(QStringLiteral("ollama app.exe"));
        write_bytes(app, "not a program");
        // Unlike a missing application, one that is there but cannot be opened makes the result
        // not ready.
        QVERIFY(!s.ensure(app).ready);
        const QStringList lines = s.f.log_lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], ollama_starting);
        // The error goes to the log here, where LM Studio hands it to the caller. Only the start
        // of the line is compared, as the rest depends on the cause.
        QVERIFY(lines[1].startsWith(QStringLiteral("❌ 起動エラー: ")));
        QVERIFY(s.f.clock.sleeps().empty());
    }
};

QTEST_GUILESS_MAIN(TestAiServiceSupervisor)
#include "tst_ai_service_supervisor.moc"
