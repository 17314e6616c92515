/*
 * Checks how a service is chosen, how configured addresses become base URLs, which settings keys
 * hold the models, how a chat body is written and how a probe ends. The pure functions are
 * compared against tables of inputs. The probe tests run fake servers on local ports, store their
 * addresses in a fresh settings store and then build the AiServer from that store. The order
 * matters: the address has to be stored before the server description is built, since the helpers
 * look it up at the call.
 */
#include "fakes/fake_llm_server.h"
#include "fakes/silent_server.h"
#include "support/settings_fixture.h"

#include "ai/ai_endpoint.h"

#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Looks the address up at each call, so a test can point the service elsewhere between two probes
// by storing a new address and calling this again.
AiServer lm_studio_at(const SettingsStore& settings) {
    return {AiService::LmStudio, QStringLiteral("LM Studio"), ai_base_url(settings, AiService::LmStudio)};
}

AiServer ollama_at(const SettingsStore& settings) {
    return {AiService::Ollama, QStringLiteral("Ollama"), ai_base_url(settings, AiService::Ollama)};
}

} // namespace

class TestAiEndpoint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void service_choice_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("ollama");
        QTest::newRow("Ollama") << QStringLiteral("Ollama") << true;
        QTest::newRow("LM Studio") << QStringLiteral("LM Studio") << false;
        // The match is exact: a different case or a leading blank is enough for the type not to
        // count as Ollama.
        QTest::newRow("lower case") << QStringLiteral("ollama") << false;
        QTest::newRow("padded") << QStringLiteral(" Ollama") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void service_choice() {
        QFETCH(QString, type);
        QFETCH(bool, ollama);
        QCOMPARE(ai_service_of(type) == AiService::Ollama, ollama);
    }

    void addresses_are_normalised_data() {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("base");
        QTest::newRow("empty") << QString() << QString();
        // U+3000 is the ideographic space. It has to be trimmed like an ASCII blank, so that an
        // address of nothing but blanks comes out empty.
        QTest::newRow("blanks") << QStringLiteral(" \u3000") << QString();
        QTest::newRow("plain") << QStringLiteral("http://h:1") << QStringLiteral("http://h:1");
        QTest::newRow("trailing slash") << QStringLiteral(" http://h:1/ ") << QStringLiteral("http://h:1");
        QTest::newRow("v1") << QStringLiteral("http://h:1/v1") << QStringLiteral("http://h:1");
        QTest::newRow("v1 slash") << QStringLiteral("http://h:1/v1/") << QStringLiteral("http://h:1");
        QTest::newRow("two slashes") << QStringLiteral("http://h:1//") << QStringLiteral("http://h:1");
        // "/v1" is dropped only as a whole last segment; the same letters inside a longer segment
        // belong to the address.
        QTest::newRow("v1 inside a word")
            << QStringLiteral("http://h:1/xv1x") << QStringLiteral("http://h:1/xv1x");
        QTest::newRow("path before v1")
            << QStringLiteral("http://h:1/api/v1") << QStringLiteral("http://h:1/api");
    }
    void addresses_are_normalised() {
        QFETCH(QString, configured);
        QFETCH(QString, base);
        QCOMPARE(QString::fromStdString(normalise_base_url(configured)), base);
    }

    // Goes through the default, the emptied and the configured address in turn on one store, so
    // each step builds on the one before.
    void fixed_local_ports_when_no_address_is_set() {
        SettingsFixture f;
        // A fresh store: Ollama's address is its default, LM Studio has none.
        QCOMPARE(ai_base_url(f.store, AiService::Ollama), std::string("http://localhost:11434"));
        QCOMPARE(ai_base_url(f.store, AiService::LmStudio), std::string("http://localhost:1234"));
        // An address stored as empty counts as none, so the default port comes back instead of an
        // empty base URL.
        f.store.set("OLLAMA_URL", "");
        QCOMPARE(ai_base_url(f.store, AiService::Ollama), std::string("http://localhost:11434"));
        // A stored address is normalised on the way out: "/v1/" is gone from the result, so
        // callers can append their own path.
        f.store.set("LMSTUDIO_URL", "http://127.0.0.1:4321/v1/");
        QCOMPARE(ai_base_url(f.store, AiService::LmStudio), std::string("http://127.0.0.1:4321"));
    }

    // LM Studio has one model key for keywords and articles alike, while Ollama keeps a separate
    // key for each.
    void model_keys_by_caller() {
        QCOMPARE(keyword_model_key(AiService::Ollama), std::string("MODEL_CSV"));
        QCOMPARE(keyword_model_key(AiService::LmStudio), std::string("LMSTUDIO_MODEL"));
        QCOMPARE(article_model_key(AiService::Ollama), std::string("MODEL_HTML"));
        QCOMPARE(article_model_key(AiService::LmStudio), std::string("LMSTUDIO_MODEL"));
    }

    void chat_request_body_byte_for_byte() {
        const std::string one_user = "{\"model\":\"\",\"messages\":[{\"role\":\"user\",\"content\":"
                                     "\"日本の\\\"山\\\"\\n\"}],\"temperature\":0.7}";
        QCOMPARE(chat_request_body({}, {{QStringLiteral("user"), QStringLiteral("日本の\"山\"\n")}}),
                 one_user);
        const std::string system_and_user =
            "{\"model\":\"qwen2.5:7b\",\"messages\":[{\"role\":\"system\",\"content\":\"S\"},"
            "{\"role\":\"user\",\"content\":\"U\"}],\"temperature\":0.7}";
        const std::vector<ChatMessage> messages = {{QStringLiteral("system"), QStringLiteral("S")},
                                                   {QStringLiteral("user"), QStringLiteral("U")}};
        QCOMPARE(chat_request_body(QStringLiteral("qwen2.5:7b"), messages), system_and_user);
    }

    void probe_outcomes() {
        SettingsFixture f;
        FakeLlmServer lm_studio(FakeLlmServer::Flavour::LmStudio);
        FakeLlmServer ollama(FakeLlmServer::Flavour::Ollama);
        f.store.set("LMSTUDIO_URL", lm_studio.base_url());
        // The extra slash has to be normalised away; the path check below expects "/", not "//".
        f.store.set("OLLAMA_URL", ollama.base_url() + "/");
        // A probe that is meant to succeed is given time enough for a loaded machine.
        QCOMPARE(probe_ai_service(lm_studio_at(f.store), 10s), ProbeOutcome::Ready);
        QCOMPARE(probe_ai_service(ollama_at(f.store), 10s), ProbeOutcome::Ready);
        // The two services are probed at different paths: LM Studio at its model list, Ollama at
        // its root.
        QCOMPARE(lm_studio.requests().back().path, std::string("/v1/models"));
        QCOMPARE(lm_studio.requests().back().method, std::string("GET"));
        QCOMPARE(ollama.requests().back().path, std::string("/"));
        QCOMPARE(ollama.requests().back().body, std::string());

        // A 404 shows that something is serving, so it must come out as another status and not as
        // no answer.
        ScriptedReply no_model;
        no_model.status = 404;
        lm_studio.set_probe_reply(no_model);
        QCOMPARE(probe_ai_service(lm_studio_at(f.store), 10s), ProbeOutcome::OtherStatus);

        // Once the server has stopped, nothing of this test listens on its port, which gives the
        // probe an address without a server.
        const int port = ollama.port();
        ollama.stop();
        f.store.set("OLLAMA_URL", "http://127.0.0.1:" + std::to_string(port));
        QCOMPARE(probe_ai_service(ollama_at(f.store), 10s), ProbeOutcome::NoAnswer);
    }

    void probe_limits_end_the_wait_data() {
        QTest::addColumn<int>("limit_ms");
        // Both rows probe through LM Studio's address; the limit is passed in, so the service's
        // own usual limit plays no part.
        QTest::newRow("Ollama's 0.1 s") << 100;
        QTest::newRow("LM Studio's 0.5 s") << 500;
    }
    void probe_limits_end_the_wait() {
        QFETCH(int, limit_ms);
        SettingsFixture f;
        SilentServer silent;
        f.store.set("LMSTUDIO_URL", "http://127.0.0.1:" + std::to_string(silent.port()));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(probe_ai_service(lm_studio_at(f.store), std::chrono::milliseconds(limit_ms)),
                 ProbeOutcome::NoAnswer);
        // Read once, so the check and its failure message show the same number. With a limit of
        // 100 ms the accepted range is 80 to 499 ms, with 500 ms it is 480 to 899 ms.
        const qint64 elapsed = timer.elapsed();
        // The limit is the behaviour: the probe waits it out and then really ends, well before the
        // whole second a coarse timer would take. The margin is for a machine under load.
        QVERIFY2(elapsed >= limit_ms - 20 && elapsed < limit_ms + 400, qPrintable(QString::number(elapsed)));
    }
};

QTEST_GUILESS_MAIN(TestAiEndpoint)
#include "tst_ai_endpoint.moc"
