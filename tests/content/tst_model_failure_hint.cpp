/*
 * Checks that a refused chat request ends in a hint naming the model and the setting it came from,
 * and that unrelated refusals add no hint. One table calls model_failure_hint directly with a
 * status and a body; the other tests run the article and keyword table generation against a
 * scripted server and read the resulting log. In those runs the reply is pushed first, then the
 * run is executed, then the hand-off is drained, and the messages are read last. The order of
 * failure line and hint in the log is part of what is checked.
 */
#include "content/content_scene.h"
#include "support/run_fixture.h"

#include "ai/chat_client.h"
#include "ai/model_failure_hint.h"
#include "content/article_generator.h"
#include "content/keyword_table_generator.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Recognises a hint by its leading symbol and blank, whatever the service or wording, so the run
// tests can find one in the log and also prove there is none.
bool is_hint(const QString& message) {
    return message.startsWith(u"💡 "_s);
}

} // namespace

// addColumn and QFETCH store values through Qt's meta-type system, so the reply type is registered
// before the test tables use it.
Q_DECLARE_METATYPE(ScriptedReply)

class TestModelFailureHint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected text is a prefix, as hint_from_the_answer uses startsWith; the rows with an
    // empty one demand that no hint comes back. The service travels as an int and is cast back to
    // AiService when fetched.
    void hint_from_the_answer_data() {
        QTest::addColumn<int>("service"); // AiService
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // the hint; empty: none
        const int ollama = int(AiService::Ollama);
        const int lm_studio = int(AiService::LmStudio);
        QTest::newRow("Ollama: model not found")
            << ollama << FakeLlmServer::model_not_found_reply(FakeLlmServer::Flavour::Ollama, "llama9")
            << u"llama9"_s << u"MODEL_HTML"_s
            << u"💡 Ollama はモデル名「llama9」を知りません。この名前は設定 MODEL_HTML の値です。⚙ 設定 の"
               "「HTML生成用モデル」で、Ollama にあるモデルを選んでください。"_s;
        // An empty model name is shown as （空） in the hint, without the 「」 brackets that surround a
        // real name.
        QTest::newRow("Ollama: empty model name")
            << ollama << ScriptedReply{400, R"({"error":{"message":"model is required","type":"api_error"}})"}
            << QString() << u"MODEL_CSV"_s
            << u"💡 Ollama はモデル名（空）を知りません。この名前は設定 MODEL_CSV の値です。⚙ 設定 の"
               "「CSV生成用モデル」で、Ollama にあるモデルを選んでください。"_s;
        QTest::newRow("LM Studio: model not found")
            << lm_studio << FakeLlmServer::model_not_found_reply(FakeLlmServer::Flavour::LmStudio, "qwen")
            << u"qwen"_s << u"LMSTUDIO_MODEL"_s
            << u"💡 LM Studio はモデル名「qwen」を知りません。この名前は設定 LMSTUDIO_MODEL の値です。⚙ 設定 "
               u"の"
               "「使用モデル名 (LM Studioでロード中の名称)」で、LM Studio にあるモデルを選んでください。"_s;
        QTest::newRow("LM Studio: no models loaded")
            << lm_studio << FakeLlmServer::no_models_loaded_reply() << u"qwen"_s << u"LMSTUDIO_MODEL"_s
            << u"💡 LM Studio にモデルが読み込まれていません。LM Studio でモデルを読み込むか、⚙ 設定 の"
               "「使用モデル名 (LM Studioでロード中の名称)」（設定 LMSTUDIO_MODEL、送ったモデル名「qwen」）を"
               "読み込み済みのモデルにしてください。"_s;
        // Here error is a plain string, not an object with a message member, and must be
        // understood too. The expected text stops early, so this row checks which hint is chosen
        // and leaves its remainder to the row above.
        QTest::newRow("a bare error text")
            << lm_studio << ScriptedReply{400, R"({"error":"No models loaded."})"} << u"m"_s
            << u"LMSTUDIO_MODEL"_s << u"💡 LM Studio にモデルが"_s;
        QTest::newRow("server busy") << lm_studio << ScriptedReply{503, R"({"error":"server busy"})"}
                                     << u"m"_s << u"LMSTUDIO_MODEL"_s << QString();
        // Status 400 is shared with the empty model name row, yet no hint is expected, so the
        // status cannot be the deciding sign; the text of the error has to be.
        QTest::newRow("context too long")
            << ollama << ScriptedReply{400, R"({"error":{"message":"prompt is too long for the context"}})"}
            << u"m"_s << u"MODEL_HTML"_s << QString();
        QTest::newRow("not JSON") << ollama << ScriptedReply{500, "Internal Server Error"} << u"m"_s
                                  << u"MODEL_HTML"_s << QString();
    }
    void hint_from_the_answer() {
        QFETCH(int, service);
        QFETCH(ScriptedReply, answer);
        QFETCH(QString, model);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const std::optional<QString> hint =
            model_failure_hint(AiService(service), {answer.status, answer.body}, model, key.toStdString());
        // startsWith with an empty string is true for every string, so the rows without a hint
        // need this branch of their own.
        if (expected.isEmpty()) {
            QVERIFY2(!hint, qPrintable(hint.value_or(QString())));
            return;
        }
        QVERIFY(hint);
        QVERIFY2(hint->startsWith(expected), qPrintable(*hint));
    }

    // The article run: its failure line, then the hint with the model sent and its key.
    void article_run_names_the_model_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<QString>("hint");
        QTest::newRow("Ollama")
            << u"Ollama"_s
            << FakeLlmServer::model_not_found_reply(FakeLlmServer::Flavour::Ollama, "html-model")
            << u"💡 Ollama はモデル名「html-model」を知りません。この名前は設定 MODEL_HTML の値です。"_s;
        QTest::newRow("LM Studio") << u"LM Studio"_s << FakeLlmServer::no_models_loaded_reply()
                                   << u"💡 LM Studio にモデルが読み込まれていません。"_s;
    }
    void article_run_names_the_model() {
        QFETCH(QString, service);
        QFETCH(ScriptedReply, answer);
        QFETCH(QString, hint);
        const OnlyPath path(m_empty_bin.path()); // no ollama to start
        ContentSceneOn<RunFixture> s;
        s.f.settings.set("AI_SERVICE_TYPE", service.toStdString());
        s.f.settings.set("LAST_CSV", s.path(u"keywords.csv"_s).toStdString());
        write_bytes(s.path(u"keywords.csv"_s), "\xEF\xBB\xBFid,category,keyword,tags\n3,旅,温泉,宿\n");
        s.server.push_chat_reply(answer);
        execute_html_gen_logic(s.f.context(), u"3"_s, u"書いて"_s, {});
        // The messages are read after the hand-off is drained; read earlier, the list could lack
        // lines of the run.
        s.f.drain_hand_off();
        const QStringList messages = s.messages();
        QVERIFY2(std::any_of(messages.begin(), messages.end(), is_hint), qPrintable(messages.join(u'\n')));
        const qsizetype at = std::find_if(messages.begin(), messages.end(), is_hint) - messages.begin();
        // The failure line carries the server's own answer.
        QVERIFY2(messages.value(at - 1).startsWith(u"❌ ID:3 生成失敗: HTTP "_s),
                 qPrintable(messages.value(at - 1)));
        QVERIFY2(messages[at].startsWith(hint), qPrintable(messages[at]));
        QCOMPARE(at, messages.size() - 1);
    }

    // The keyword table run: its failure line with the server's answer, then the hint.
    void keyword_table_run_names_the_model() {
        const OnlyPath path(m_empty_bin.path()); // no ollama to start
        ContentSceneOn<RunFixture> s;
        s.f.settings.set("AI_SERVICE_TYPE", "Ollama");
        s.server.push_chat_reply(
            FakeLlmServer::model_not_found_reply(FakeLlmServer::Flavour::Ollama, "csv-model"));
        execute_csv_gen(s.f.context(), CsvRunInputs{u"温泉"_s, {}, {}, TableMode::append});
        s.f.drain_hand_off();
        const QStringList messages = s.messages();
        QVERIFY(messages.contains(u"🚀 Ollama にリクエストを送信..."_s));
        QVERIFY(messages.size() >= 2);
        QVERIFY2(messages[messages.size() - 2].startsWith(u"❌ エラー: HTTP 404"_s),
                 qPrintable(messages.join(u'\n')));
        QVERIFY2(messages.last().startsWith(
                     u"💡 Ollama はモデル名「csv-model」を知りません。この名前は設定 MODEL_CSV の値です。"_s),
                 qPrintable(messages.join(u'\n')));
        // A refused request must not leave a table behind, not even an empty one.
        QVERIFY(!QFileInfo::exists(s.path(u"keywords.csv"_s)));
    }

    // Other refusals stay as quiet as before.
    void other_refusals_add_nothing() {
        ContentSceneOn<RunFixture> s;
        s.server.push_chat_reply(ScriptedReply{500, R"({"error":"out of memory"})"});
        execute_csv_gen(s.f.context(), CsvRunInputs{u"温泉"_s, {}, {}, TableMode::append});
        s.f.drain_hand_off();
        // Exactly one request proves that the run got as far as the refusal; a run that stopped
        // earlier would also show no hint and pass.
        QCOMPARE(s.chat_requests().size(), 1u);
        const QStringList messages = s.messages();
        QVERIFY2(!std::any_of(messages.begin(), messages.end(), is_hint), qPrintable(messages.join(u'\n')));
    }

private:
    QTemporaryDir m_empty_bin;
};

QTEST_MAIN(TestModelFailureHint)
#include "tst_model_failure_hint.moc"
