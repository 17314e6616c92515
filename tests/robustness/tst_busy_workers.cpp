// Many runs at once, as a person starts them one after the other without waiting: keyword table
// runs appending to one table, article runs, overlapping posting runs, a burst of log lines and
// settings saves from other threads, all handing their widget updates to the UI thread. Each run
// must come out as it would alone. Built with ThreadSanitizer (TANDREL_TSAN=ON), this is the test
// that shows the workers, the hand-off and the settings store free of data races.
#include "fakes/fake_llm_server.h"
#include "fakes/scripted_http_server.h"
#include "support/posting_fixture.h"

#include "content/article_generator.h"
#include "content/keyword_table_generator.h"
#include "core/worker_start.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <set>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr int keyword_runs = 3;
constexpr int article_runs = 3;
constexpr int posting_runs = 4;
constexpr int log_threads = 2;
constexpr int lines_per_log_thread = 2000;
constexpr int saves = 40;

ScriptedReply wordpress_answer(const RecordedRequest& request) {
    if (request.method == "GET")
        return {200, "[]"};
    if (request.path == "/wp-json/wp/v2/posts")
        return {201, R"({"id":12})"};
    return {201, R"({"id":5})"};
}

// Keyword rows for a keyword table prompt, an article for an article prompt. Each article has a
// title of its own: a posting run that reads one is refused a title another run is posting.
ScriptedReply chat_answer(const RecordedRequest& request) {
    static std::atomic<int> articles{0};
    const bool table = request.body.find("CSV") != std::string::npos;
    ScriptedReply reply;
    reply.body = FakeLlmServer::chat_reply_body(
        table ? std::string("1,旅行 国内,温泉・宿,週末\n2,旅行,紅葉・寺,秋")
              : "<h1>記事 " + std::to_string(++articles) + "</h1>\n<p>本文</p>");
    return reply;
}

} // namespace

class TestBusyWorkers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_run_comes_out_whole();
};

void TestBusyWorkers::every_run_comes_out_whole() {
    PostingFixture f;
    FakeLlmServer server(FakeLlmServer::Flavour::LmStudio);
    server.set_chat_responder(chat_answer);
    ScriptedHttpServer wordpress(wordpress_answer);
    SettingsStore& settings = f.app->settings();
    settings.set("LMSTUDIO_URL", server.base_url());
    // LM Studio counts as installed; were its probe slow to answer, starting it does no harm.
    const QString exe = write_bytes(f.path(u"LM Studio"_s), "#!/bin/sh\n");
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settings.set("LMSTUDIO_EXE_PATH", exe.toStdString());
    f.use_site(QString::fromStdString(wordpress.base_url()), u"editor"_s, u"abcd efgh"_s);
    settings.set("LAST_CSV", f.path(u"articles.csv"_s).toStdString());
    QList<KeywordRow> rows;
    for (int id = 1; id <= posting_runs; ++id)
        rows.append({QString::number(id), u"旅行"_s, u"温泉"_s, u"週末"_s});
    f.write_table(rows, f.path(u"articles.csv"_s));
    for (int id = 1; id <= posting_runs; ++id)
        f.write_article(u"articles_%1.txt"_s.arg(id), u"<h1>箱根 %1</h1>\n<p>本文</p>"_s.arg(id).toUtf8());

    const RunContext context = f.app->run_context();
    for (int run = 0; run < keyword_runs; ++run)
        (void)start_worker(nullptr, [context] {
            execute_csv_gen(context, {u"温泉"_s, u"旅行"_s, u"週末"_s, TableMode::append});
        });
    for (int run = 1; run <= article_runs; ++run)
        (void)start_worker(nullptr, [context, run] {
            execute_html_gen_logic(context, QString::number(run), u"書いてください"_s, {});
        });
    for (int run = 1; run <= posting_runs; ++run)
        f.post(PostingFixture::choices(u"articles_%1.txt"_s.arg(run)));
    std::vector<std::thread> others;
    for (int thread = 0; thread < log_threads; ++thread)
        others.emplace_back([context, thread] {
            for (int line = 0; line < lines_per_log_thread; ++line)
                context.log(u"burst %1 %2"_s.arg(thread).arg(line));
        });
    others.emplace_back([&settings] {
        for (int save = 0; save < saves; ++save) {
            settings.set("LAST_TAG", std::to_string(save));
            settings.save_config_to_file();
        }
    });
    for (std::thread& thread : others)
        thread.join();
    QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 0, 60000);
    WAIT_FOR_POSTING_RUNS(f);

    // Overlapping appends never share an ID: the table holds every run's rows, numbered 1 up.
    const QStringList messages = f.messages();
    const FileResult<QList<csv::Record>> table = read_keyword_table(f.path(u"keywords.csv"_s));
    QVERIFY2(table.ok(), qPrintable(messages.filter(QRegularExpression(u"^(?!burst)"_s)).join(u'\n')));
    QCOMPARE(table.value.size(), 1 + keyword_runs * 2);
    for (qsizetype i = 1; i < table.value.size(); ++i)
        QCOMPARE(table.value[i].front(), QString::number(i));
    QCOMPARE(f.posted_ids(), QList<long long>(posting_runs, 12));
    QCOMPARE(messages.filter(u"件保存しました"_s).size(), keyword_runs);
    QCOMPARE(messages.filter(u"保存完了: articles_"_s).size(), article_runs);
    // Each thread's lines arrive whole and in the order it wrote them.
    for (int thread = 0; thread < log_threads; ++thread) {
        const QStringList burst = messages.filter(QRegularExpression(u"^burst %1 "_s.arg(thread)));
        QCOMPARE(burst.size(), lines_per_log_thread);
        for (int line = 0; line < lines_per_log_thread; ++line)
            QCOMPARE(burst[line], u"burst %1 %2"_s.arg(thread).arg(line));
    }
    QCOMPARE(f.boxes.size(), std::size_t(posting_runs));
}

QTEST_MAIN(TestBusyWorkers)
#include "tst_busy_workers.moc"
