/*
 * Starts a keyword table run and an article run directly and changes the settings under them while
 * they wait. LM Studio first reports that it is loading, the run sleeps on the fixture's clock,
 * and the hook on that sleep switches the service to a second server. Each test then expects one
 * chat on the first server with its model and no request of any kind on the second.
 */
#include "content/content_scene.h"
#include "support/run_fixture.h"

#include "content/article_generator.h"
#include "content/keyword_table_generator.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Two usable lines inside a code fence, after a header; the model numbers them its own way.
const QString two_row_reply =
    u"```csv\nid,category,keyword,tags\n7,温泉 宿,箱根・草津,癒し\n8,山,高尾,登山 ハイキング\n```"_s;

const QString article = u"<h1>箱根の温泉ガイド</h1>\n<p>週末に行きたい温泉。</p>\n<p>まとめ</p>"_s;

QByteArray five_rows() {
    QByteArray table = "\xEF\xBB\xBF"
                       "id,category,keyword,tags\n";
    for (int id = 1; id <= 5; ++id)
        table += QStringLiteral("%1,旅行 国内%1,箱根・温泉%1,週末 癒し%1\n").arg(id).toUtf8();
    return table;
}

} // namespace

// The keyword table and article runs themselves, without their dialogs.
class TestGeneratorRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The settings switch to another server while the run waits for the first: the run stays with
    // the server and model it began with.
    void a_keyword_table_keeps_the_server_and_model_of_its_start() {
        ContentSceneOn<RunFixture> s;
        FakeLlmServer ollama(FakeLlmServer::Flavour::Ollama);
        s.switch_to_ollama_during_the_wait(ollama);
        s.reply_with(two_row_reply);
        // This reply is there so that a run that did go to the second server would get an answer
        // and fail the checks below.
        ollama.push_chat_reply({200, FakeLlmServer::chat_reply_body("9,違う,サーバー,です")});

        QVERIFY(execute_csv_gen(s.f.context(), {u"旅"_s, u"国内"_s, u"週末"_s, TableMode::append}));

        const std::vector<RecordedRequest> chats = s.chat_requests();
        QCOMPARE(chats.size(), std::size_t(1));
        // The scene stores lm-model, csv-model and html-model under different keys, so the name
        // shows which setting the run read.
        QCOMPARE(nlohmann::json::parse(chats[0].body).at("model").get<std::string>(),
                 std::string("lm-model"));
        QVERIFY(ollama.requests().empty());
        QCOMPARE(s.messages().mid(0, 2),
                 (QStringList{u"🚀 LM Studio にリクエストを送信..."_s, u"🚀 LM Studio を起動します..."_s}));
        // Of the five lines in the reply, the two fence lines and the header are not rows, which
        // leaves 2.
        QCOMPARE(s.messages().last(), u"✅ 2件保存しました。"_s);
    }
    void an_article_keeps_the_server_and_model_of_its_start() {
        ContentSceneOn<RunFixture> s;
        FakeLlmServer ollama(FakeLlmServer::Flavour::Ollama);
        s.switch_to_ollama_during_the_wait(ollama);
        s.f.settings.set("LAST_CSV", "keywords.csv");
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        s.reply_with(article);
        ollama.push_chat_reply({200, FakeLlmServer::chat_reply_body("<h1>違うサーバー</h1>")});

        QCOMPARE(execute_html_gen_logic(s.f.context(), u"3"_s, u"指示"_s, {}), ArticleOutcome::written);

        const std::vector<RecordedRequest> chats = s.chat_requests();
        QCOMPARE(chats.size(), std::size_t(1));
        QCOMPARE(nlohmann::json::parse(chats[0].body).at("model").get<std::string>(),
                 std::string("lm-model"));
        // Takes in every request, not only chats, so a mere check whether that server is up would
        // fail here.
        QVERIFY(ollama.requests().empty());
        QVERIFY(s.messages().contains(u"📝 ID:3 生成中... (Service: LM Studio)"_s));
        QCOMPARE(read_bytes(s.path(u"articles/articles_3.txt"_s)), article.toUtf8());
    }
};

QTEST_MAIN(TestGeneratorRuns)
#include "tst_generator_runs.moc"
