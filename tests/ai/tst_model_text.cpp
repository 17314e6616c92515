/*
 * Checks how a chat model's reply is turned into an outcome, a text, an error and a hint, by
 * putting questions to a fake server. Each table row holds the status and body the fake sends and
 * what must come out of them; the test body scripts the fake, asks, and compares the answer and
 * the logged lines with the row. A second test looks at the other direction, the request body the
 * fake received. The reply has to be pushed before the question is asked, because asking returns
 * the finished answer.
 */
#include "fakes/fake_llm_server.h"

#include "ai/model_text.h"

#include <QStringList>
#include <QTest>

namespace {

// A 200 reply whose choices[0].message.content is `content`, a JSON value.
QByteArray chat_body(const QByteArray& content) {
    // The value is pasted in as it stands, so a string has to bring its own quotes and escapes,
    // while 42, null or [] go in bare.
    return "{\"id\":\"x\",\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\",\"content\":" +
           content + "}}]}";
}

// The expected log line. The number counts characters, not UTF-8 bytes, and includes whitespace
// that was removed together with the tags.
QString reasoning_removed(int characters) {
    return QStringLiteral("⚠️ 応答の先頭から推論部分を%1文字取り除きました。")
        .arg(characters);
}

} // namespace

class TestModelText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void what_the_model_answered_data() {
        QTest::addColumn<int>("use");
        QTest::addColumn<int>("reading");
        QTest::addColumn<int>("status"); // 0: the server is gone
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");    // its start
        QTest::addColumn<QString>("hint_key"); // a key the hint names; empty: no hint
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("log");

        using O = ModelText::Outcome;
        // Enum values travel through the table as ints and are cast back where the question is
        // asked.
        const int keywords = int(ModelUse::keywords);
        const int articles = int(ModelUse::articles);
        const int as_sent = int(TextReading::as_sent);
        const int without = int(TextReading::without_reasoning);
        const int trimmed = int(TextReading::trimmed_without_reasoning);
        // These two are JSON source, so \\n is an escape inside the JSON string and becomes a real
        // line break only once the reply is parsed.
        const QByteArray thinking = "\"<think>考える</think>\\n\\n答え\"";
        const QByteArray spaced = "\"  <think>x</think> 答え \\n\"";

        QTest::newRow("plain text") << keywords << without << 200 << chat_body("\"こんにちは\"")
                                    << int(O::text) << QStringLiteral("こんにちは") << QString() << QString()
                                    << QByteArray("\"こんにちは\"") << QStringList();
        // The 20 characters are 7 for the opening tag, 3 of reasoning, 8 for the closing tag and
        // the 2 line breaks after it.
        QTest::newRow("reasoning removed")
            << articles << without << 200 << chat_body(thinking) << int(O::text) << QStringLiteral("答え")
            << QString() << QString() << thinking << QStringList{reasoning_removed(20)};
        QTest::newRow("reasoning kept as sent")
            << keywords << as_sent << 200 << chat_body(thinking) << int(O::text)
            << QStringLiteral("<think>考える</think>\n\n答え") << QString() << QString() << thinking
            << QStringList();
        // Trimming comes first, so the two leading spaces are not counted: 7 + 1 + 8 for the
        // tagged part and 1 for the space after it make 17.
        QTest::newRow("reasoning removed after trimming")
            << keywords << trimmed << 200 << chat_body(spaced) << int(O::text) << QStringLiteral("答え")
            << QString() << QString() << spaced << QStringList{reasoning_removed(17)};
        // The same reply without trimming: the 2 leading spaces now count as removed, which makes
        // 19, and the space and line break after the answer stay in the text.
        QTest::newRow("reasoning removed untrimmed")
            << keywords << without << 200 << chat_body(spaced) << int(O::text) << QStringLiteral("答え \n")
            << QString() << QString() << spaced << QStringList{reasoning_removed(19)};
        // The outcome is decided by what the model sent, not by what is left: a reply of pure
        // reasoning is still text, with an empty string as its text.
        QTest::newRow("nothing but reasoning")
            << articles << without << 200 << chat_body("\"<think>only</think>\"") << int(O::text) << QString()
            << QString() << QString() << QByteArray("\"<think>only</think>\"")
            << QStringList{reasoning_removed(19)};
        // Here the content itself is empty, which is a different outcome from text emptied by
        // removing the reasoning. Null and an empty list count the same way.
        QTest::newRow("empty text") << keywords << trimmed << 200 << chat_body("\"\"") << int(O::empty)
                                    << QString() << QString() << QString() << QByteArray("\"\"")
                                    << QStringList();
        QTest::newRow("null") << articles << without << 200 << chat_body("null") << int(O::empty) << QString()
                              << QString() << QString() << QByteArray("null") << QStringList();
        QTest::newRow("empty list") << keywords << without << 200 << chat_body("[]") << int(O::empty)
                                    << QString() << QString() << QString() << QByteArray("[]")
                                    << QStringList();
        QTest::newRow("number") << keywords << without << 200 << chat_body("42") << int(O::not_text)
                                << QString() << QString() << QString() << QByteArray("42") << QStringList();
        // Tags inside a list are not looked at: the content stays as sent, no text is taken from
        // it and nothing is logged.
        QTest::newRow("list of text")
            << articles << without << 200 << chat_body("[\"<think>x</think>y\"]") << int(O::not_text)
            << QString() << QString() << QString() << QByteArray("[\"<think>x</think>y\"]") << QStringList();
        // The hint depends on the use as well as on the error: articles name one key, keywords the
        // other in the next row.
        QTest::newRow("refused, model unknown, articles")
            << articles << without << 404 << QByteArray("{\"error\":\"model \\\"m\\\" not found\"}")
            << int(O::refused) << QString()
            << QStringLiteral("HTTP 404: {\"error\":\"model \\\"m\\\" not found\"}")
            << QStringLiteral("MODEL_HTML") << QByteArray("null") << QStringList();
        QTest::newRow("refused, no model loaded, keywords")
            << keywords << without << 400 << QByteArray("{\"error\":\"No models loaded.\"}")
            << int(O::refused) << QString() << QStringLiteral("HTTP 400: {\"error\":\"No models loaded.\"}")
            << QStringLiteral("MODEL_CSV") << QByteArray("null") << QStringList();
        // A refusal that has nothing to do with the model keeps its status and body in the error
        // but gets no hint.
        QTest::newRow("refused for another reason")
            << keywords << without << 500 << QByteArray("{\"error\":\"boom\"}") << int(O::refused)
            << QString() << QStringLiteral("HTTP 500: {\"error\":\"boom\"}") << QString()
            << QByteArray("null") << QStringList();
        QTest::newRow("no chat reply")
            << keywords << without << 200 << QByteArray("<html>hi</html>") << int(O::failed) << QString()
            << QStringLiteral("the reply is not JSON: <html>hi</html>") << QString() << QByteArray("null")
            << QStringList();
        // The wording of a connection failure is left open: the empty error here matches any
        // start, and the test body asks only that the error is not empty.
        QTest::newRow("server gone") << keywords << without << 0 << QByteArray() << int(O::failed)
                                     << QString() << QString() << QString() << QByteArray("null")
                                     << QStringList();
    }
    void what_the_model_answered() {
        QFETCH(int, use);
        QFETCH(int, reading);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QString, hint_key);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, log);

        FakeLlmServer server(FakeLlmServer::Flavour::Ollama);
        ScriptedReply reply;
        reply.status = status;
        reply.body = body.toStdString();
        server.push_chat_reply(reply);
        // The server is stopped before the question goes out, so the pushed reply is never
        // delivered and the connection itself fails.
        if (status == 0)
            server.stop();
        const AiTarget target{{AiService::Ollama, QStringLiteral("Ollama"), server.base_url()},
                              QStringLiteral("m")};
        QStringList lines;
        // The callback appends to a local list by reference, so the list has to outlive this call.
        const ModelText answer = ask_model_for_text(
            target, ModelUse(use), QStringLiteral("質問"), [&lines](const QString& line) { lines << line; },
            TextReading(reading));

        QCOMPARE(int(answer.outcome), outcome);
        QCOMPARE(answer.text, text);
        QVERIFY2(answer.error.startsWith(error), qPrintable(answer.error));
        // Only a failed outcome is put into words as a connection error. A refusal has an error
        // text too, and the remaining outcomes must have none.
        if (outcome == int(ModelText::Outcome::failed)) {
            QVERIFY(!answer.error.isEmpty());
            QCOMPARE(answer.connection_error(), QStringLiteral("API接続エラー: ") + answer.error);
        } else if (outcome != int(ModelText::Outcome::refused)) {
            QVERIFY(answer.error.isEmpty());
        }
        // A hint must be there exactly when the row names a key, so an unexpected hint fails as
        // well as a missing one.
        QCOMPARE(answer.hint.has_value(), !hint_key.isEmpty());
        if (answer.hint)
            QVERIFY2(answer.hint->contains(hint_key), qPrintable(*answer.hint));
        // The content is kept as the model sent it, reasoning included, even when the text was
        // cut. It is null when no chat reply came.
        QCOMPARE(QByteArray::fromStdString(answer.reply.content.dump()), content);
        QCOMPARE(lines, log);
    }

    // A system message goes out before the user's, each as given.
    void messages_go_out_in_order() {
        FakeLlmServer server(FakeLlmServer::Flavour::LmStudio);
        server.push_chat_reply({200, chat_body("\"ok\"").toStdString()});
        const AiTarget target{{AiService::LmStudio, QStringLiteral("LM Studio"), server.base_url()},
                              QStringLiteral("lm")};
        const ModelText answer = ask_model_for_text(
            target, ModelUse::keywords,
            {{QStringLiteral("system"), QStringLiteral("規則")},
             {QStringLiteral("user"), QStringLiteral("質問")}},
            [](const QString&) {}, TextReading::as_sent);
        QCOMPARE(answer.text, QStringLiteral("ok"));
        // One question makes one request; a retry or a probe recorded by the fake would show up
        // here.
        QCOMPARE(server.requests().size(), std::size_t(1));
        // Compared as a whole string, so the order of the keys, the temperature and the unescaped
        // Japanese text are all fixed by this test.
        const std::string expected =
            "{\"model\":\"lm\",\"messages\":[{\"role\":\"system\",\"content\":\"規則\"},"
            "{\"role\":\"user\",\"content\":\"質問\"}],\"temperature\":0.7}";
        QCOMPARE(server.requests()[0].body, expected);
    }
};

// No widget is used, so a core application is enough. The moc include below is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestModelText)
#include "tst_model_text.moc"
