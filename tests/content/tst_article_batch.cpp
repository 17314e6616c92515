/*
 * Runs a batch of twelve articles against a fake model server, once for each way the server can
 * treat it, and compares what is left behind: the tally, the article files, the stored range, the
 * progress reports and the log. Each data row names a server mode and the expected outcome. The
 * test turns the mode into a chat responder, starts the batch on another thread and polls for its
 * end, so that the event loop keeps turning meanwhile. The ID claimed for the skip case has to be
 * taken before the batch starts and released after it ends.
 */
#include "content_scene.h"

#include "support/run_fixture.h"

#include "content/article_batch.h"
#include "content/article_claims.h"

#include <atomic>
#include <future>

using namespace Qt::Literals::StringLiterals;

namespace {

// The expected log lines, the next ID 13 and the stored end ID spell out twelve rows as text, so a
// change here has to be made there too.
constexpr int rows = 12;

ScriptedReply status_reply(int status, const std::string& body) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// How the fake server treats the batch.
enum class Server {
    answers,           // every article
    fails_row_5_twice, // row 5 and its retry get a 500
    fails_row_5_once,  // row 5 gets a 500, its retry the article
    answers_empty,     // every reply is empty
    dies_at_row_6,     // stops while the client waits for row 6
    cuts_off_3_and_7,  // rows 3 and 7 stop mid-sentence, as at the model's token limit
};

} // namespace

class TestArticleBatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each data row, so a worker still running fails the row that left it
    // and does not go unnoticed into the next.
    void cleanup() { QTRY_COMPARE(workers_running(), 0); }

    void a_batch_of_twelve_data() {
        QTest::addColumn<int>("server");
        QTest::addColumn<QString>("claimed"); // an ID another run is generating, or empty
        QTest::addColumn<QList<int>>("written");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("next_id");
        QTest::addColumn<QStringList>("lines");  // lines of the batch's own, in order
        QTest::addColumn<QList<int>>("flagged"); // written articles the check found something in

        // The IDs from 1 to 12 in rising order without those left out: all_but({5}) gives 1 to 4
        // and 6 to 12, eleven in all.
        const auto all_but = [](std::initializer_list<int> left_out) {
            QList<int> ids;
            for (int id = 1; id <= rows; ++id) {
                if (std::find(left_out.begin(), left_out.end(), id) == left_out.end())
                    ids << id;
            }
            return ids;
        };
        const QString start = u"🚀 ID:1 から ID:12 まで 12件の記事を連続生成します。"_s;
        const int completed = int(BatchResult::End::completed);
        const int failed_in_a_row = int(BatchResult::End::failed_in_a_row);
        QTest::newRow("every row") << int(Server::answers) << QString() << all_but({}) << 0 << 0 << completed
                                   << u"13"_s
                                   << QStringList{start,
                                                  u"✨ 連続生成が完了しました: 12件中 12件を生成しました"_s}
                                   << QList<int>{};
        // Two failed requests for one row count as one failure, so 12 - 1 = 11 are written. The
        // rows after it succeed, so the failures do not reach three in a row and the next ID still
        // moves to 13.
        QTest::newRow("one row fails, and again on its retry")
            << int(Server::fails_row_5_twice) << QString() << all_but({5}) << 0 << 1 << completed << u"13"_s
            << QStringList{start, u"🔄 ID:5 をもう一度生成します..."_s,
                           u"✨ 連続生成が完了しました: 12件中 11件を生成しました（失敗 1件）"_s}
            << QList<int>{};
        QTest::newRow("one row fails once, its retry writes it")
            << int(Server::fails_row_5_once) << QString() << all_but({}) << 0 << 0 << completed << u"13"_s
            << QStringList{start, u"🔄 ID:5 をもう一度生成します..."_s,
                           u"✨ 連続生成が完了しました: 12件中 12件を生成しました"_s}
            << QList<int>{};
        // A reply with status 200 but no text is a failure too. Rows 1, 2 and 3 each fail twice,
        // which ends the batch with nine rows untouched, and the next ID stays at the first row of
        // the failed streak.
        QTest::newRow("empty replies")
            << int(Server::answers_empty) << QString() << QList<int>{} << 0 << 3 << failed_in_a_row << u"1"_s
            << QStringList{start, u"🔄 ID:1 をもう一度生成します..."_s, u"🔄 ID:2 をもう一度生成します..."_s,
                           u"🔄 ID:3 をもう一度生成します..."_s,
                           u"❌ 3件続けて失敗したため、連続生成を中止しました: 12件中 0件を生成しました（失敗 "
                           u"3件）。"
                           u"次回は ID:1 から再開します。"_s}
            << QList<int>{};
        // Five written and three failed make 8 of 12. The batch resumes at 6, where the streak
        // began, and not at 9, so the failed rows get another turn.
        QTest::newRow("the server dies in the middle")
            << int(Server::dies_at_row_6) << QString() << QList<int>{1, 2, 3, 4, 5} << 0 << 3
            << failed_in_a_row << u"6"_s
            << QStringList{start, u"🔄 ID:6 をもう一度生成します..."_s, u"🔄 ID:7 をもう一度生成します..."_s,
                           u"🔄 ID:8 をもう一度生成します..."_s,
                           u"❌ 3件続けて失敗したため、連続生成を中止しました: 12件中 5件を生成しました（失敗 "
                           u"3件）。"
                           u"次回は ID:6 から再開します。"_s}
            << QList<int>{};
        // A skipped row is neither written nor failed, and the next ID passes it like the others:
        // 11 written + 1 skipped = 12.
        QTest::newRow("a row another run is generating")
            << int(Server::answers) << u"4"_s << all_but({4}) << 1 << 0 << completed << u"13"_s
            << QStringList{start,
                           u"⚠️ ID:4 は別の実行で生成中のため、スキップします。"_s,
                           u"✨ 連続生成が完了しました: 12件中 11件を生成しました（スキップ 1件）"_s}
            << QList<int>{};
        // The closing line keeps its words and adds the articles to look at.
        QTest::newRow("two articles cut off")
            << int(Server::cuts_off_3_and_7) << QString() << all_but({}) << 0 << 0 << completed << u"13"_s
            << QStringList{start, u"✨ 連続生成が完了しました: 12件中 12件を生成しました"
                                  u" ⚠️ 確認が必要な記事: 2件（ID:3、ID:7）"_s}
            << QList<int>{3, 7};
    }
    void a_batch_of_twelve() {
        QFETCH(int, server);
        QFETCH(QString, claimed);
        QFETCH(QList<int>, written);
        QFETCH(int, skipped);
        QFETCH(int, failed);
        QFETCH(int, end);
        QFETCH(QString, next_id);
        QFETCH(QStringList, lines);
        QFETCH(QList<int>, flagged);

        ContentSceneOn<RunFixture> s;
        write_bytes(s.path(u"keywords.csv"_s), numbered_table(rows));
        SettingsStore& settings = s.f.settings;
        // As the run button stores and saves them.
        settings.set_many(
            {{"LAST_CSV", "keywords.csv"}, {"HTML_GEN_NEXT_ID", "1"}, {"HTML_GEN_END_ID", "12"}});
        QVERIFY(!settings.save_config_to_file());
        std::atomic<int> chats = 0;
        const auto gate = std::make_shared<Gate>();
        const auto mode = Server(server);
        s.server.set_chat_responder([&chats, mode, gate](const RecordedRequest& request) {
            const int attempt = ++chats;
            const QString keyword = keyword_in(request);
            if (mode == Server::answers_empty)
                return status_reply(200, FakeLlmServer::chat_reply_body(""));
            // Rows are asked for in order, so request 5 is the first one for row 5. In
            // fails_row_5_once its retry has a higher number and falls through to the article; in
            // fails_row_5_twice the keyword alone decides, so both get the 500.
            if ((mode == Server::fails_row_5_twice || mode == Server::fails_row_5_once) &&
                keyword == u"箱根5"_s && (mode == Server::fails_row_5_twice || attempt == 5))
                return status_reply(500, R"({"error":"model crashed"})");
            const bool cut_off =
                mode == Server::cuts_off_3_and_7 && (keyword == u"箱根3"_s || keyword == u"箱根7"_s);
            ScriptedReply reply = status_reply(
                200,
                FakeLlmServer::chat_reply_body(
                    (article_for(keyword) + (cut_off ? u"\n<p>次の週末には、"_s : QString())).toStdString()));
            if (mode == Server::dies_at_row_6 && keyword == u"箱根6"_s)
                reply.gate = gate;
            return reply;
        });
        if (!claimed.isEmpty())
            QVERIFY(claim_article_id(claimed));

        QStringList ids;
        for (int id = 1; id <= rows; ++id)
            ids << QString::number(id);
        BatchStop stop;
        QList<int> progress;
        BatchObserver observer;
        observer.article_started = [&progress](int number, int total) {
            if (total == rows)
                progress << number;
        };
        const RunContext context = s.f.context();
        // The lambda uses the locals above by reference. The future of std::async waits in its
        // destructor for the thread to finish, and batch is declared after them, so they outlive
        // the run even when a failed check returns early.
        auto batch = std::async(std::launch::async, [&] {
            const BatchPlan plan{ids, QString(), u"12"_s, u"記事を書いてください。"_s,
                                 article_run_settings(context)};
            return run_article_batch(context, plan, stop, observer, false);
        });
        // Stopping earlier could cost one of rows 1 to 5 its article. Once the gate is reached
        // these are done, row 6 loses its connection, and rows 7 and 8 find no server.
        if (mode == Server::dies_at_row_6) {
            QTRY_VERIFY_WITH_TIMEOUT(gate->reached(), 20000);
            s.server.stop();
        }
        // Polls with a zero wait because get() on a running batch would block this thread's event
        // loop until the end.
        QTRY_VERIFY_WITH_TIMEOUT(batch.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 60000);
        const BatchResult result = batch.get();
        if (!claimed.isEmpty())
            release_article_id(claimed);

        QCOMPARE(int(result.end), end);
        QCOMPARE(result.tally.total, rows);
        QCOMPARE(result.tally.written, written.size());
        QCOMPARE(result.tally.skipped, skipped);
        QCOMPARE(result.tally.failed, failed);
        // A row that failed, was skipped or never began must not leave a file behind.
        for (int id = 1; id <= rows; ++id) {
            const QString file = s.path(u"articles/articles_%1.txt"_s.arg(id));
            if (written.contains(id) && !flagged.contains(id))
                QCOMPARE(read_bytes(file), article_for(u"箱根%1"_s.arg(id)).toUtf8());
            else if (written.contains(id))
                QVERIFY(read_bytes(file).endsWith(u"次の週末には、"_s.toUtf8()));
            else
                QVERIFY2(!QFile::exists(file), qPrintable(file));
        }
        QCOMPARE(settings.text("HTML_GEN_NEXT_ID"), next_id);
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), next_id.toStdString());
        // Only a batch that ran to its end has spent its end ID; another one resumes the range.
        const std::string end_id = end == int(BatchResult::End::completed) ? "" : "12";
        QCOMPARE(settings.text("HTML_GEN_END_ID").toStdString(), end_id);
        if (end == int(BatchResult::End::completed))
            QCOMPARE(s.stored_text("HTML_GEN_END_ID"), end_id);
        // Every article that began was reported, in order, once, and none after the end.
        const int began = end == int(BatchResult::End::completed) ? rows : int(progress.size());
        QCOMPARE(progress.size(), began);
        // For a stopped batch, began is the length of the list itself, so this loop is what checks
        // it: 1, 2, 3 and on, with no gap and no repeat.
        for (int i = 0; i < began; ++i)
            QCOMPARE(progress[i], i + 1);

        // Each written article logged as a single run logs it; the batch's own lines around them.
        QTRY_COMPARE(s.messages().last(), lines.last()); // the batch's last line: every line is in
        const QStringList messages = s.messages();
        for (int id : written) {
            QVERIFY(messages.contains(u"📝 ID:%1 生成中... (Service: LM Studio)"_s.arg(id)));
            const qsizetype saved = messages.indexOf(u"✅ ID:%1 保存完了: articles_%1.txt"_s.arg(id));
            QVERIFY(saved >= 0);
            // What the check found, right after the article was saved.
            const QString finding =
                u"⚠️ ID:%1 本文が文の途中で終わっています（途中で切れたかもしれません）: 次の週末には、"_s
                    .arg(id);
            // Compares both ways: the finding must follow for the flagged rows and must not for
            // the others. value() gives an empty string past the end of the list.
            QCOMPARE(messages.value(saved + 1) == finding, flagged.contains(id));
        }
        // The rocket counts only with "ID:" after it, because other log lines start with it too,
        // such as the one that says LM Studio is being started.
        QStringList own;
        for (const QString& message : messages) {
            if (message.startsWith(u"🚀 ID:"_s) || message.startsWith(u"🔄 ID:"_s) ||
                message.startsWith(u"✨"_s) || message.contains(u"連続生成"_s) ||
                message.contains(u"スキップ"_s))
                own << message;
        }
        QCOMPARE(own, lines);
    }
};

QTEST_MAIN(TestArticleBatch)
#include "tst_article_batch.moc"
