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

using namespace std::chrono_literals;

namespace {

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

QString checking(int n) {
    return QStringLiteral("🔄 接続確認中... (%1/10回目)").arg(n);
}

bool answers(int port) {
    platform::HttpRequest probe;
    probe.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    probe.connect_timeout = 200ms;
    probe.wait_timeout = 200ms;
    return platform::http_send(probe).completed;
}

// Waits, for real, until a server started by a script answers on `port`.
void wait_until_answering(int port) {
    QElapsedTimer timer;
    timer.start();
    while (!answers(port) && timer.elapsed() < 10000)
        QThread::msleep(20);
}

} // namespace

class TestAiServiceSupervisor : public QObject {
    Q_OBJECT

    QTemporaryDir m_bin; // holds the fake `ollama` put on PATH
    QByteArray m_path;

    // A settings fixture whose addresses point at `port` for both services.
    struct Scene {
        explicit Scene(const QString& service, int port = free_local_port()) : port(port) {
            f.store.set("AI_SERVICE_TYPE", service.toStdString());
            const std::string url = "http://127.0.0.1:" + std::to_string(port);
            f.store.set("OLLAMA_URL", url);
            f.store.set("LMSTUDIO_URL", url);
        }
        ~Scene() { stop_process_in(f.dir.filePath(QStringLiteral("server.pid"))); }
        QString file(const QString& name) const { return f.dir.filePath(name); }
        AiServiceStatus ensure(const QString& ollama_app = {}) {
            return ensure_ai_service_visible(f.store, f.log_sink(), f.clock, ollama_app);
        }
        // An executable that records its start and, when asked, becomes the server on `port`.
        QString launcher(const QString& name, const QString& flavour = {}) {
            const QString path = file(name);
            write_recording_script(
                path, file(name + QStringLiteral(".calls")),
                flavour.isEmpty() ? QString()
                                  : fake_server_command(flavour, port, file(QStringLiteral("server.pid"))));
            return path;
        }
        QStringList calls(const QString& name) const {
            return file_lines(file(name + QStringLiteral(".calls")));
        }

        int port;
        SettingsFixture f;
    };

    void put_fake_ollama_on_path(const QString& then) {
        write_recording_script(m_bin.filePath(QStringLiteral("ollama")),
                               m_bin.filePath(QStringLiteral("ollama.calls")), then);
    }
    QStringList ollama_calls() const { return file_lines(m_bin.filePath(QStringLiteral("ollama.calls"))); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(QStandardPaths::findExecutable(QStringLiteral("ollama")).isEmpty());
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
    }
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
        QTest::newRow("service type empty") << QString() << QString();
        QTest::newRow("service type lower case") << QStringLiteral("ollama") << QString();
    }
    void lm_studio_needs_a_path_that_exists() {
        QFETCH(QString, service);
        QFETCH(QString, exe);
        FakeLlmServer running(FakeLlmServer::Flavour::LmStudio);
        Scene s(service, running.port());
        s.f.store.set("LMSTUDIO_EXE_PATH", exe.toStdString());
        const AiServiceStatus status = s.ensure();
        QVERIFY(!status.ready);
        QVERIFY(!status.launch_error);
        QCOMPARE(s.f.log_lines(), QStringList{bad_path});
        QVERIFY(running.requests().empty()); // a running server is not even asked
    }

    void lm_studio_already_serving() {
        FakeLlmServer running(FakeLlmServer::Flavour::LmStudio);
        Scene s(QStringLiteral("LM Studio"), running.port());
        s.f.store.set("LMSTUDIO_EXE_PATH", s.launcher(QStringLiteral("lmstudio")).toStdString());
        QVERIFY(s.ensure().ready);
        QCOMPARE(s.f.log_lines(), QStringList{lm_ready});
        QVERIFY(s.f.clock.sleeps().empty());
        QCOMPARE(running.requests().size(), std::size_t(1));
    }

    void lm_studio_is_started_and_answers_during_the_wait() {
        Scene s(QStringLiteral("LM Studio"));
        s.f.store.set("LMSTUDIO_EXE_PATH",
                      s.launcher(QStringLiteral("lmstudio"), QStringLiteral("lmstudio")).toStdString());
        // While the supervisor "waits" its 3 s, the started program comes up for real.
        s.f.clock.on_sleep([&s](std::chrono::milliseconds) { wait_until_answering(s.port); });
        const AiServiceStatus status = s.ensure();
        QVERIFY(status.ready);
        QCOMPARE(s.f.log_lines(), (QStringList{lm_starting, lm_waiting, lm_started}));
        QCOMPARE(s.f.clock.sleeps(), std::vector<std::chrono::milliseconds>{3s});
        QCOMPARE(s.calls(QStringLiteral("lmstudio")).size(), 1);
    }

    void lm_studio_never_answers() {
        Scene s(QStringLiteral("LM Studio"));
        s.f.store.set("LMSTUDIO_EXE_PATH", s.launcher(QStringLiteral("lmstudio")).toStdString());
        QVERIFY(s.ensure().ready);
        QStringList expected{lm_starting, lm_waiting};
        for (int n = 1; n <= 10; ++n)
            expected << checking(n);
        expected << lm_going_on;
        QCOMPARE(s.f.log_lines(), expected);
        QCOMPARE(s.f.clock.sleeps(), std::vector<std::chrono::milliseconds>(10, 3s));
        QTRY_COMPARE(s.calls(QStringLiteral("lmstudio")).size(), 1);
    }

    void lm_studio_answering_another_status_shows_no_progress() {
        FakeLlmServer loading(FakeLlmServer::Flavour::LmStudio);
        ScriptedReply not_ready;
        not_ready.status = 503;
        loading.set_probe_reply(not_ready);
        Scene s(QStringLiteral("LM Studio"), loading.port());
        s.f.store.set("LMSTUDIO_EXE_PATH", s.launcher(QStringLiteral("lmstudio")).toStdString());
        QVERIFY(s.ensure().ready);
        QCOMPARE(s.f.log_lines(), (QStringList{lm_starting, lm_waiting, lm_going_on}));
        QCOMPARE(loading.requests().size(), std::size_t(11));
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
        const QString exe = s.file(QStringLiteral("LM Studio"));
        if (folder)
            QVERIFY(QDir().mkdir(exe));
        else
            write_bytes(exe, "not a program");
        s.f.store.set("LMSTUDIO_EXE_PATH", exe.toStdString());
        const AiServiceStatus status = s.ensure();
        QVERIFY(!status.ready);
        QVERIFY(status.launch_error && !status.launch_error->isEmpty());
        QCOMPARE(s.f.log_lines(), QStringList{lm_starting});
    }

    void ollama_already_serving_still_gets_the_start_command() {
        FakeLlmServer running(FakeLlmServer::Flavour::Ollama);
        put_fake_ollama_on_path({});
        Scene s(QStringLiteral("Ollama"), running.port());
        QVERIFY(s.ensure().ready);
        QVERIFY(s.f.log_lines().isEmpty());
        QVERIFY(s.f.clock.sleeps().empty());
        QTRY_COMPARE(ollama_calls(), QStringList{QStringLiteral("started serve")});
    }

    void silent_ollama_is_started_and_waited_for() {
        Scene s(QStringLiteral("Ollama"));
        put_fake_ollama_on_path(
            fake_server_command(QStringLiteral("ollama"), s.port, s.file(QStringLiteral("server.pid"))));
        QVERIFY(s.ensure().ready);
        QCOMPARE(s.f.log_lines(), (QStringList{ollama_starting, ollama_waiting}));
        QCOMPARE(s.f.clock.sleeps(), std::vector<std::chrono::milliseconds>{5s});
        QTRY_COMPARE(ollama_calls(), QStringList{QStringLiteral("started serve")});
        wait_until_answering(s.port);
        QVERIFY(answers(s.port)); // the started program really serves
    }

    void slow_ollama_counts_as_silent() {
        FakeLlmServer slow(FakeLlmServer::Flavour::Ollama);
        ScriptedReply late;
        late.body = "Ollama is running";
        late.content_type = "text/plain";
        late.delay = 400ms;
        slow.set_probe_reply(late);
        Scene s(QStringLiteral("Ollama"), slow.port());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(s.ensure().ready);
        QVERIFY(timer.elapsed() < 380); // the probe gave up at 0.1 s, not when the answer came
        QCOMPARE(s.f.log_lines(), (QStringList{ollama_starting, ollama_waiting}));
    }

    void ollama_nowhere_to_be_found_still_waits_and_goes_on() {
        Scene s(QStringLiteral("Ollama"));
        QVERIFY(s.ensure(s.file(QStringLiteral("no such app"))).ready);
        QCOMPARE(s.f.log_lines(), (QStringList{ollama_starting, ollama_waiting}));
        QCOMPARE(s.f.clock.sleeps(), std::vector<std::chrono::milliseconds>{5s});
    }

    void the_installed_ollama_app_is_opened() {
        Scene s(QStringLiteral("Ollama"));
        const QString app = s.launcher(QStringLiteral("ollama app"));
        QVERIFY(s.ensure(app).ready);
        QCOMPARE(s.f.log_lines(), (QStringList{ollama_starting, ollama_waiting}));
        QTRY_COMPARE(s.calls(QStringLiteral("ollama app")).size(), 1);
    }

    void a_folder_where_the_ollama_app_should_be_is_not_opened() {
        Scene s(QStringLiteral("Ollama"));
        put_fake_ollama_on_path({});
        const QString app = s.file(QStringLiteral("ollama app.exe"));
        QVERIFY(QDir().mkdir(app));
        QVERIFY(s.ensure(app).ready);
        QCOMPARE(s.f.log_lines(), (QStringList{ollama_starting, ollama_waiting}));
        // The start command runs instead, as where no application is installed.
        QTRY_COMPARE(ollama_calls(), QStringList{QStringLiteral("started serve")});
    }

    void an_ollama_app_that_cannot_be_opened_ends_the_check() {
        if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            QSKIP("a desktop handler is installed here, so the file would open");
        Scene s(QStringLiteral("Ollama"));
        const QString app = s.file(QStringLiteral("ollama app.exe"));
        write_bytes(app, "not a program");
        QVERIFY(!s.ensure(app).ready);
        const QStringList lines = s.f.log_lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], ollama_starting);
        QVERIFY(lines[1].startsWith(QStringLiteral("❌ 起動エラー: ")));
        QVERIFY(s.f.clock.sleeps().empty());
    }
};

QTEST_GUILESS_MAIN(TestAiServiceSupervisor)
#include "tst_ai_service_supervisor.moc"
