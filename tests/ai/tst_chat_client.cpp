/*
 * Sends prompts and translations through the chat client to two fake servers, and checks the
 * request that arrives, the value that comes back and the lines that are logged. Each test queues
 * a scripted reply on one fake, makes the call and then reads the recorded requests. Which fake is
 * asked depends on the service type in the store, so a request that goes to the wrong one shows
 * up. Replies range from plain text over error statuses and floods to content nested to the
 * parser's limit, and a translation has a fallback word for those it cannot use.
 */
#include "fakes/fake_llm_server.h"
#include "support/settings_fixture.h"

#include "ai/chat_client.h"
#include "platform/bounded_json.h"

#include <QTest>
#include <QThread>

namespace {

ScriptedReply reply_with_status(int status, const std::string& body,
                                const std::string& type = "application/json") {
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.content_type = type;
    return reply;
}

// `content_json` is put in as raw JSON, not as text, so a text needs its own quotes ("\"x\"")
// while null, 42 or an array can be passed as they are. It ends up at choices[0].message.content.
ScriptedReply reply_with_content(const std::string& content_json) {
    return reply_with_status(
        200, "{\"id\":\"x\",\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\",\"content\":" +
                 content_json + "}}]}");
}

// The trailing blank belongs to the prompt: the keyword is appended directly after the colon and
// blank.
const QString translation_prompt = QStringLiteral(
    "Translate the following Japanese keyword to simple English for an image generation prompt. "
    "Output only the translated word: ");

} // namespace

class TestChatClient : public QObject {
    Q_OBJECT

    // LM Studio on one fake, Ollama on another, so a test sees which one a request went to.
    struct Servers {
        // The fakes are members, so they are already running when this body asks for their
        // addresses. LM Studio's is stored with "/v1" on purpose: the tests expect
        // "/v1/chat/completions", with that segment present once.
        Servers() {
            f.store.set("LMSTUDIO_URL", lm_studio.base_url() + "/v1");
            f.store.set("OLLAMA_URL", ollama.base_url());
        }
        SettingsFixture f;
        FakeLlmServer lm_studio{FakeLlmServer::Flavour::LmStudio};
        FakeLlmServer ollama{FakeLlmServer::Flavour::Ollama};
    };

private Q_SLOTS:
    void a_prompt_goes_to_the_chosen_server_and_its_text_comes_back() {
        Servers s;
        // The reply has to be queued before the call, which blocks until it has its answer.
        s.lm_studio.push_chat_reply(reply_with_content("\"こんにちは\""));
        const auto reply =
            call_ai_api(s.f.store, s.f.log_sink(), QStringLiteral("my-model"), QStringLiteral("挨拶して"));
        QVERIFY(reply && reply->is_text());
        QCOMPARE(reply->text(), QStringLiteral("こんにちは"));
        QCOMPARE(s.lm_studio.requests().size(), std::size_t(1));
        const RecordedRequest sent = s.lm_studio.requests()[0];
        QCOMPARE(sent.method, std::string("POST"));
        QCOMPARE(sent.path, std::string("/v1/chat/completions"));
        QCOMPARE(sent.header("Content-Type"), std::string("application/json"));
        const std::string expected_body = "{\"model\":\"my-model\",\"messages\":[{\"role\":\"user\","
                                          "\"content\":\"挨拶して\"}],\"temperature\":0.7}";
        QCOMPARE(sent.body, expected_body);
        QVERIFY(s.ollama.requests().empty());
        // A successful call logs nothing; the failure tests rely on that when they count lines.
        QVERIFY(s.f.log_lines().isEmpty());

        // The service is read from the store at each call, so changing the setting is enough to
        // send the next request to the other server.
        s.f.store.set("AI_SERVICE_TYPE", "Ollama");
        // No reply is queued for this call, so the fake answers on its own; just the arrival of a
        // reply and the request's path matter here.
        QVERIFY(call_ai_api(s.f.store, s.f.log_sink(), {}, QStringLiteral("x")));
        QCOMPARE(s.ollama.requests().size(), std::size_t(1));
        QCOMPARE(s.ollama.requests()[0].path, std::string("/v1/chat/completions"));
    }

    void failures_give_nothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        // True where a status of 200 came with a body that holds no usable reply. An error status
        // gives nothing as well, but without a log line.
        QTest::addColumn<bool>("logged");
        QTest::newRow("server error")
            << 500 << QByteArray("{\"error\":\"boom\"}") << QByteArray("application/json") << false;
        QTest::newRow("no models loaded") << 400 << QByteArray("{\"error\":\"No models loaded.\"}")
                                          << QByteArray("application/json") << false;
        QTest::newRow("not found") << 404 << QByteArray("404 page not found") << QByteArray("text/plain")
                                   << false;
        QTest::newRow("html with 200")
            << 200 << QByteArray("<html><body>hi</body></html>") << QByteArray("text/html") << true;
        // A status of 200 does not prove success: this body carries an error and no choices, so it
        // has to be caught by its content.
        QTest::newRow("catch-all error with 200")
            << 200 << QByteArray("{\"error\":\"Unexpected endpoint or method. (POST /v1/chat/completions)\"}")
            << QByteArray("application/json") << true;
        QTest::newRow("no choices") << 200 << QByteArray("{\"choices\":[]}") << QByteArray("application/json")
                                    << true;
    }
    void failures_give_nothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(bool, logged);
        Servers s;
        s.lm_studio.push_chat_reply(reply_with_status(status, body.toStdString(), type.toStdString()));
        QVERIFY(!call_ai_api(s.f.store, s.f.log_sink(), {}, QStringLiteral("p")));
        const QStringList lines = s.f.log_lines();
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged)
            QVERIFY(lines[0].startsWith(QStringLiteral("API接続エラー: ")));
    }

    void an_unreachable_or_flooding_server_is_reported() {
        Servers s;
        ScriptedReply flood;
        // 100 MiB of filler, far more than a chat reply needs; the client has to break off instead
        // of taking it all in.
        flood.filler_bytes = 100u * 1024 * 1024;
        s.lm_studio.push_chat_reply(flood);
        QVERIFY(!call_ai_api(s.f.store, s.f.log_sink(), {}, QStringLiteral("p")));
        // Stopping the server leaves a port on which nothing of this test answers, for the
        // unreachable half.
        const int port = s.ollama.port();
        s.ollama.stop();
        s.f.store.set("AI_SERVICE_TYPE", "Ollama");
        s.f.store.set("OLLAMA_URL", "http://127.0.0.1:" + std::to_string(port));
        QVERIFY(!call_ai_api(s.f.store, s.f.log_sink(), {}, QStringLiteral("p")));
        const QStringList lines = s.f.log_lines();
        QCOMPARE(lines.size(), 2);
        // The prefix is 10 characters long, so a size above 12 means that at least three
        // characters of cause follow it.
        for (const QString& line : lines)
            QVERIFY2(line.startsWith(QStringLiteral("API接続エラー: ")) && line.size() > 12,
                     qPrintable(line));
        // Fewer bytes sent than scripted shows that the client ended the transfer itself, instead
        // of reading everything and rejecting it afterwards.
        QVERIFY(s.lm_studio.filler_bytes_sent() < 100u * 1024 * 1024);
    }

    void content_that_is_not_text_is_passed_on() {
        Servers s;
        // The replies are used in the order they were queued: null for the first call, 42 for the
        // second.
        s.lm_studio.push_chat_reply(reply_with_content("null"));
        s.lm_studio.push_chat_reply(reply_with_content("42"));
        // Null content counts as no reply, while a number is a reply that is not text. Callers
        // therefore have to ask is_text() before text(), which is empty for such content.
        QVERIFY(!call_ai_api(s.f.store, s.f.log_sink(), {}, QStringLiteral("p")));
        const auto number = call_ai_api(s.f.store, s.f.log_sink(), {}, QStringLiteral("p"));
        QVERIFY(number && !number->is_text());
        QCOMPARE(number->text(), QString());
        QVERIFY(s.f.log_lines().isEmpty());
    }

    void deeply_nested_content_is_refused_without_exhausting_a_worker_data() {
        QTest::addColumn<bool>("translate");
        QTest::addColumn<int>("depth");
        // The reply's own object, choices, its element and message hold the content 4 levels down.
        const int deepest_taken = int(platform::max_json_depth) - 4;
        // The two deep rows stand for a reply far beyond the limit; the others sit on either side
        // of it, so a shift by one level fails.
        QTest::newRow("chat, 10,000 deep") << false << 10000;
        QTest::newRow("translation, 10,000 deep") << true << 10000;
        QTest::newRow("chat, one level too deep") << false << deepest_taken + 1;
        QTest::newRow("chat, as deep as taken") << false << deepest_taken;
        QTest::newRow("translation, as deep as taken") << true << deepest_taken;
    }
    void deeply_nested_content_is_refused_without_exhausting_a_worker() {
        QFETCH(bool, translate);
        QFETCH(int, depth);
        // The four levels around the content count towards the limit: content of max_json_depth -
        // 4 just reaches it and is taken, one level more goes past it and is refused.
        const bool refused = depth > int(platform::max_json_depth) - 4;
        Servers s;
        // Builds nested arrays around one text: a depth of 2 gives [["x"]].
        s.lm_studio.push_chat_reply(reply_with_content(std::string(std::size_t(depth), '[') + "\"x\"" +
                                                       std::string(std::size_t(depth), ']')));
        // A worker with the stack a Windows thread gets by default; what is taken is copied and,
        // when translated, written out for the log.
        std::optional<ChatReply> reply;
        QString translated;
        // The lambda writes into this function's variables by reference, so they may be read only
        // once the worker has ended.
        QThread* worker = QThread::create([&] {
            if (translate)
                translated = translate_to_english(s.f.store, s.f.log_sink(), QStringLiteral("深い"));
            else
                reply = call_ai_api(s.f.store, s.f.log_sink(), {}, QStringLiteral("p"));
        });
        // Has to come before start(), because the stack size is fixed when the thread is created.
        worker->setStackSize(1024 * 1024);
        worker->start();
        // True means the thread has finished, which is what allows its results to be read and the
        // object to be deleted.
        QVERIFY(worker->wait(30000));
        delete worker;

        const QStringList lines = s.f.log_lines();
        // Both translation rows end in the fallback word: refused content gives no reply at all,
        // and accepted content is an array, not text.
        if (translate)
            QCOMPARE(translated, QStringLiteral("illustration"));
        else
            QCOMPARE(reply.has_value(), !refused);
        // Nested content within the limit is passed on to a chat caller as it is, with nothing
        // logged.
        if (!refused && !translate) {
            QVERIFY(lines.isEmpty());
            return;
        }
        QVERIFY(!lines.isEmpty());
        // The failing step decides the line: a refused reply is reported by the API call, while
        // one that was taken but is not text is reported by the translation.
        const QString expected =
            refused ? QStringLiteral("API接続エラー: ") : QStringLiteral("⚠️ 翻訳失敗: ");
        // The last line is the one to look at, because a translation logs its start before
        // anything can fail.
        QVERIFY2(lines.last().startsWith(expected), qPrintable(lines.last()));
        QVERIFY(lines.last().size() < 600);
    }

    void content_that_is_not_text_is_logged_short() {
        Servers s;
        // 4 MiB of text inside an object: valid and shallow, so only its length could make the log
        // line long.
        const std::string long_text(4 * 1024 * 1024, 'a');
        s.lm_studio.push_chat_reply(reply_with_content("{\"text\":\"" + long_text + "\"}"));
        QCOMPARE(translate_to_english(s.f.store, s.f.log_sink(), QStringLiteral("長い")),
                 QStringLiteral("illustration"));
        const QStringList lines = s.f.log_lines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].startsWith(QStringLiteral("⚠️ 翻訳失敗: ")));
        // The start of the content is kept in the line as compact JSON, so a reader of the log can
        // still see what kind of answer came.
        QVERIFY(lines[1].contains(QStringLiteral("{\"text\":\"aaa")));
        // Prints the size only, as the line itself would be huge in the very case that fails.
        QVERIFY2(lines[1].size() < 600, qPrintable(QString::number(lines[1].size())));
    }

    void translation_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QByteArray>("reply_content"); // JSON; empty: a 500 reply
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("warning"); // start of a line after the translating line
        QTest::newRow("empty") << QString() << QByteArray() << QStringLiteral("scenery") << false
                               << QString();
        // ASCII letters, digits, blanks, commas, full stops, hyphens and underscores come back
        // unchanged without a request.
        QTest::newRow("ascii") << QStringLiteral("Blue sky, 2024_a-b.") << QByteArray()
                               << QStringLiteral("Blue sky, 2024_a-b.") << false << QString();
        QTest::newRow("ideographic space") << QStringLiteral("blue\u3000sky") << QByteArray()
                                           << QStringLiteral("blue\u3000sky") << false << QString();
        // The content decodes to a line break, "Tokyo Tower" in double quotes and another line
        // break; both the breaks and the quotes around the words have to go.
        QTest::newRow("quoted on its own line")
            << QStringLiteral("東京タワー") << QByteArray("\"\\n\\\"Tokyo Tower\\\"\\n\"")
            << QStringLiteral("Tokyo Tower") << true << QString();
        QTest::newRow("accented") << QStringLiteral("café") << QByteArray("\"coffee\"")
                                  << QStringLiteral("coffee") << true << QString();
        // A slash is ASCII but still causes a request, and so does the apostrophe below. Single
        // quotes around the answer are removed like double ones.
        QTest::newRow("slash") << QStringLiteral("a/b") << QByteArray("\"'a or b'\"")
                               << QStringLiteral("a or b") << true << QString();
        QTest::newRow("apostrophe") << QStringLiteral("it's") << QByteArray("\"it is\"")
                                    << QStringLiteral("it is") << true << QString();
        // A line break inside the answer becomes one blank, so the result stays on a single line
        // of the image prompt.
        QTest::newRow("two lines") << QStringLiteral("海と山") << QByteArray("\"sea\\nmountain\"")
                                   << QStringLiteral("sea mountain") << true << QString();
        // The content is four quote characters, so stripping leaves nothing. That empty text is
        // returned as it is, whereas a reply that was empty from the start gives "illustration".
        QTest::newRow("only quotes") << QStringLiteral("引用") << QByteArray("\"\\\"''\\\"\"") << QString()
                                     << true << QString();
        QTest::newRow("empty reply") << QStringLiteral("空") << QByteArray("\"\"")
                                     << QStringLiteral("illustration") << true << QString();
        QTest::newRow("null reply") << QStringLiteral("空") << QByteArray("null")
                                    << QStringLiteral("illustration") << true << QString();
        QTest::newRow("refused by status")
            << QStringLiteral("犬") << QByteArray() << QStringLiteral("illustration") << true << QString();
        // Valid JSON that is not text is the one case in this table that adds a warning line; null
        // and an error status fall back without one.
        QTest::newRow("not text") << QStringLiteral("猫") << QByteArray("[\"cat\"]")
                                  << QStringLiteral("illustration") << true
                                  << QStringLiteral("⚠️ 翻訳失敗: ");
    }
    void translation() {
        QFETCH(QString, keyword);
        QFETCH(QByteArray, reply_content);
        QFETCH(QString, expected);
        QFETCH(bool, sent);
        QFETCH(QString, warning);
        Servers s;
        s.f.store.set("LMSTUDIO_MODEL", "lm-model");
        // Queued for every row, also for those that send nothing, where it stays unused.
        s.lm_studio.push_chat_reply(reply_content.isEmpty()
                                        ? reply_with_status(500, "{}")
                                        : reply_with_content(reply_content.toStdString()));

        QCOMPARE(translate_to_english(s.f.store, s.f.log_sink(), keyword), expected);

        const QStringList lines = s.f.log_lines();
        // For a keyword that needs no translation, neither a request nor the translating line may
        // appear.
        if (!sent) {
            QVERIFY(s.lm_studio.requests().empty());
            QVERIFY(lines.isEmpty());
            return;
        }
        QCOMPARE(s.lm_studio.requests().size(), std::size_t(1));
        const auto body = nlohmann::json::parse(s.lm_studio.requests()[0].body);
        QCOMPARE(body["model"].get<std::string>(), std::string("lm-model"));
        // Compares the whole message, so the keyword has to follow the prompt unchanged, with
        // nothing after it.
        QCOMPARE(QString::fromStdString(body["messages"][0]["content"].get<std::string>()),
                 translation_prompt + keyword);
        // value(0) gives an empty text when nothing was logged, so the compare fails cleanly where
        // an index would go out of range.
        QCOMPARE(lines.value(0), QStringLiteral("🔤 [LM Studio] 翻訳中: ") + keyword);
        QCOMPARE(lines.size(), warning.isEmpty() ? 1 : 2);
        if (!warning.isEmpty())
            QVERIFY(lines[1].startsWith(warning));
    }

    void translation_under_ollama_sends_the_stored_model_even_when_empty() {
        Servers s;
        s.f.store.set("AI_SERVICE_TYPE", "Ollama");
        // A decoy: if the translation took LM Studio's model under Ollama, this name would show up
        // in the body.
        s.f.store.set("LMSTUDIO_MODEL", "not this one");
        s.ollama.push_chat_reply(reply_with_content("\"mountain\""));
        QCOMPARE(translate_to_english(s.f.store, s.f.log_sink(), QStringLiteral("山")),
                 QStringLiteral("mountain"));
        QCOMPARE(s.ollama.requests().size(), std::size_t(1));
        // The fresh store has no model for Ollama, and the request still carries the member as "".
        // The check reads the start of the body, so it also relies on the model coming first.
        const std::string empty_model = "{\"model\":\"\",\"messages\":";
        QVERIFY(s.ollama.requests()[0].body.starts_with(empty_model));
        QCOMPARE(s.f.log_lines(), QStringList{QStringLiteral("🔤 [Ollama] 翻訳中: 山")});
    }
};

QTEST_GUILESS_MAIN(TestChatClient)
#include "tst_chat_client.moc"
