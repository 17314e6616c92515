// Every outside server the program talks to may fail in the middle of an exchange: reset the
// connection, die half-way through its reply, send a body that never ends, or trickle one byte at a
// time. Each exchange must then end at its limit with the log line its caller gives, and leave
// nothing behind.
#include "fakes/fake_llm_server.h"
#include "fakes/fake_swarm_server.h"
#include "fakes/faulty_proxy.h"
#include "fakes/scripted_http_server.h"
#include "support/posting_fixture.h"
#include "support/settings_fixture.h"

#include "ai/chat_client.h"
#include "core/article_files.h"
#include "imaging/swarm_client.h"
#include "platform/http_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Fault = FaultyProxy::Fault;

Q_DECLARE_METATYPE(Fault)

namespace {

// The tests' stand-in for the limits of minutes the program sets: every exchange waits at most
// this long to connect and on each wait. A trickle of a byte every tenth of a second stays far under
// it even on a busy machine, so only the whole-exchange limit (connect limit and four wait limits
// without steady progress) can end one.
constexpr auto limit_cap = 1200ms;
constexpr auto trickle_interval = 100ms;
constexpr long long exchange_limit_ms = 5 * 1200;

constexpr std::size_t mebibyte = 1024 * 1024;
// The stand-in for the 64 MiB and 256 MiB caps: an endless body reaches it long before any time
// limit, however busy the machine.
constexpr std::size_t size_cap = 4 * mebibyte;

} // namespace

class TestServerFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        platform::cap_time_limits_for_tests(limit_cap);
        platform::cap_response_sizes_for_tests(size_cap);
    }
    void cleanupTestCase() {
        platform::cap_time_limits_for_tests(0ms);
        platform::cap_response_sizes_for_tests(0);
    }

    void chat_request_ends_at_its_limit_data();
    void chat_request_ends_at_its_limit();
    void swarm_exchange_ends_at_its_limit_data();
    void swarm_exchange_ends_at_its_limit();
    void wordpress_exchange_ends_at_its_limit_data();
    void wordpress_exchange_ends_at_its_limit();
};

namespace {

// The four faults on the exchange whose request line holds `pattern`. The line tells which limit
// ended the exchange; the time only that the trickle lasted the whole-exchange limit, and that
// nothing hung.
void add_fault_rows(const std::string& exchange, const QByteArray& pattern) {
    constexpr long long hung_ms = 2 * exchange_limit_ms;
    QTest::newRow((exchange + ", reset").c_str())
        << pattern << Fault::Reset << u"Recv failure: Connection reset by peer"_s << 0LL << hung_ms;
    QTest::newRow((exchange + ", dies mid-reply").c_str())
        << pattern << Fault::DieMidReply << u"transfer closed with *"_s << 0LL << hung_ms;
    QTest::newRow((exchange + ", endless body").c_str())
        << pattern << Fault::EndlessBody << u"response larger than %1 bytes"_s.arg(size_cap) << 0LL
        << hung_ms;
    QTest::newRow((exchange + ", trickle").c_str())
        << pattern << Fault::Trickle
        << u"Operation timed out after %1 milliseconds in all without steady progress, the server "
           u"sending too slowly"_s.arg(exchange_limit_ms)
        << exchange_limit_ms << hung_ms;
}

void add_columns() {
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("error"); // ending in "*": a prefix
    QTest::addColumn<long long>("min_ms");
    QTest::addColumn<long long>("max_ms");
}

struct FaultCase {
    QByteArray pattern;
    Fault fault;
    QString error;
    long long min_ms;
    long long max_ms;
};

// The current row of the columns add_columns() made.
FaultCase fetch_case() {
    QFETCH(QByteArray, pattern);
    QFETCH(Fault, fault);
    QFETCH(QString, error);
    QFETCH(long long, min_ms);
    QFETCH(long long, max_ms);
    return {pattern, fault, error, min_ms, max_ms};
}

bool matches(const QString& line, const QString& expected) {
    return expected.endsWith(u'*') ? line.startsWith(expected.chopped(1)) : line == expected;
}

// The bytes of an endless body the proxy got out stay near the size cap: the client stopped
// reading there instead of taking everything and throwing it away.
void verify_read_stopped_at_cap(Fault fault, const FaultyProxy& proxy) {
    if (fault != Fault::EndlessBody)
        return;
    QVERIFY2(proxy.bytes_sent() >= size_cap && proxy.bytes_sent() < size_cap + 32 * mebibyte,
             std::to_string(proxy.bytes_sent()).c_str());
}

} // namespace

void TestServerFaults::chat_request_ends_at_its_limit_data() {
    add_columns();
    add_fault_rows("chat", "POST /v1/chat/completions");
}

void TestServerFaults::chat_request_ends_at_its_limit() {
    const auto [pattern, fault, error, min_ms, max_ms] = fetch_case();
    FakeLlmServer server(FakeLlmServer::Flavour::LmStudio);
    server.set_default_chat_reply({200, FakeLlmServer::chat_reply_body(std::string(400, 'a'))});
    FaultyProxy proxy(server.port());
    proxy.set_fault(pattern.toStdString(), fault, trickle_interval);
    SettingsFixture f;
    f.store.set("LMSTUDIO_URL", proxy.base_url());

    QElapsedTimer timer;
    timer.start();
    const std::optional<ChatReply> reply = call_ai_api(f.store, f.log_sink(), u"model"_s, u"prompt"_s);
    const qint64 elapsed = timer.elapsed();

    QVERIFY(!reply);
    QCOMPARE(proxy.faults_served(), 1);
    const QStringList lines = f.log_lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(matches(lines.front(), u"API接続エラー: "_s + error), qPrintable(lines.front()));
    QVERIFY2(elapsed >= min_ms && elapsed < max_ms, qPrintable(QString::number(elapsed)));
    verify_read_stopped_at_cap(fault, proxy);
}

// Each exchange of a generation in turn; the others pass through to the fake SwarmUI.
void TestServerFaults::swarm_exchange_ends_at_its_limit_data() {
    add_columns();
    add_fault_rows("new session", "POST /API/GetNewSession");
    add_fault_rows("generation", "POST /API/GenerateText2Image");
    add_fault_rows("picture download", "GET /View/");
}

void TestServerFaults::swarm_exchange_ends_at_its_limit() {
    const auto [pattern, fault, error, min_ms, max_ms] = fetch_case();
    FakeSwarmServer swarm;
    swarm.set_picture(std::string(4000, 'p'));
    FaultyProxy proxy(swarm.port());
    proxy.set_fault(pattern.toStdString(), fault, trickle_interval);
    SettingsFixture f;
    f.store.set("SWARM_URL", proxy.base_url());

    QElapsedTimer timer;
    timer.start();
    const std::optional<QString> thumbnail = generate_swarm_image(
        f.store, f.log_sink(), f.clock, f.dir.path(), u"cat"_s, u"64"_s, u"64"_s, QString());
    const qint64 elapsed = timer.elapsed();

    QVERIFY(!thumbnail);
    QCOMPARE(proxy.faults_served(), 1);
    const QStringList lines = f.log_lines();
    // The failure; for the API calls, then the hint with the address tried. A picture that fails
    // on its way down comes from a server that plainly runs: no hint.
    const bool hinted = !pattern.startsWith("GET /View/");
    QVERIFY(lines.size() >= (hinted ? 2 : 1));
    const QString failure = lines[lines.size() - (hinted ? 2 : 1)];
    QVERIFY2(matches(failure, u"❌ [SwarmUI] 通信失敗: "_s + error), qPrintable(failure));
    if (hinted)
        QVERIFY2(
            lines.back().startsWith(u"💡 [SwarmUI] 接続先は "_s + QString::fromStdString(proxy.base_url())),
            qPrintable(lines.back()));
    QVERIFY2(elapsed >= min_ms && elapsed < max_ms, qPrintable(QString::number(elapsed)));
    verify_read_stopped_at_cap(fault, proxy);
    // No thumbnail file, not even an empty one, is left behind.
    QCOMPARE(QDir(image_folder(f.dir.path())).entryList(QDir::Files), QStringList());
}

namespace {

// WordPress's answers to a posting run: no term of the very name is found, each is created, the
// upload and the post are accepted.
ScriptedReply wordpress_answer(const RecordedRequest& request) {
    static const QRegularExpression terms(QStringLiteral("^/wp-json/wp/v2/(categories|tags)$"));
    const bool term = terms.match(QString::fromStdString(request.path)).hasMatch();
    // WordPress searches by part of the name: terms that only contain the name come back too.
    if (request.method == "GET" && term)
        return {200,
                R"([{"id":21,"name":"海外旅行"},{"id":22,"name":"旅行記"},{"id":23,"name":"週末旅行"}])"};
    if (request.method == "POST" && term)
        return {201, R"({"id":5,"name":"term"})"};
    if (request.method == "POST" && request.path == "/wp-json/wp/v2/media")
        return {201, R"({"id":9,"source_url":"http://127.0.0.1/wp-content/uploads/sel.png"})"};
    if (request.method == "POST" && request.path == "/wp-json/wp/v2/posts")
        return {201, R"({"id":12,"status":"draft"})"};
    return {404, R"({"code":"rest_no_route"})"};
}

} // namespace

// Each exchange of a posting run in turn. A failed term search or creation leaves the term out
// without a word; a failed upload is logged and the post goes out without its picture; a failed
// post creation ends the run.
void TestServerFaults::wordpress_exchange_ends_at_its_limit_data() {
    add_columns();
    add_fault_rows("term search", "GET /wp-json/wp/v2/categories");
    add_fault_rows("term creation", "POST /wp-json/wp/v2/tags");
    add_fault_rows("media upload", "POST /wp-json/wp/v2/media");
    add_fault_rows("post creation", "POST /wp-json/wp/v2/posts");
}

void TestServerFaults::wordpress_exchange_ends_at_its_limit() {
    const auto [pattern, fault, error, min_ms, max_ms] = fetch_case();
    Q_UNUSED(max_ms);
    ScriptedHttpServer wordpress(wordpress_answer);
    FaultyProxy proxy(std::stoi(wordpress.base_url().substr(wordpress.base_url().rfind(':') + 1)));
    proxy.set_fault(pattern.toStdString(), fault, trickle_interval);
    PostingFixture f;
    f.use_site(QString::fromStdString(proxy.base_url()), u"editor"_s, u"abcd efgh ijkl mnop"_s);
    f.app->settings().set("LAST_CSV", f.path(u"keywords.csv"_s).toStdString());
    f.write_table({{u"1"_s, u"旅行"_s, u"箱根・温泉"_s, u"週末"_s}});
    f.write_article(u"articles_1.txt"_s, "<h1>箱根の温泉</h1>\n<p>本文</p>");
    PostingChoices choices =
        PostingFixture::choices(u"articles_1.txt"_s, PostStatus::draft, ImageMode::chosen_file);
    choices.sel_path = f.path(u"chosen.png"_s);
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(choices.sel_path));

    QElapsedTimer timer;
    timer.start();
    f.post(choices);
    WAIT_FOR_POSTING_RUNS(f);
    const qint64 elapsed = timer.elapsed();

    QCOMPARE(proxy.faults_served(), 1);
    QStringList failures;
    for (const QString& message : f.messages()) {
        if (message.startsWith(u"❌"_s))
            failures << message;
    }
    const bool post_failed = pattern.contains("posts");
    const bool upload_failed = pattern.contains("media");
    QCOMPARE(failures.size(), post_failed || upload_failed ? 1 : 0);
    if (post_failed)
        QVERIFY2(matches(failures.front(), u"❌ 致命的エラー: "_s + error), qPrintable(failures.front()));
    if (upload_failed)
        QVERIFY2(matches(failures.front(), u"❌ [WP] アップロード失敗: "_s + error),
                 qPrintable(failures.front()));
    QCOMPARE(f.posted_ids(), post_failed ? QList<long long>() : QList<long long>{12});
    // The run lasts at least as long as the faulty exchange. How much longer depends on the machine:
    // the posting worker runs at background priority, which a busy machine leaves little; the line
    // above tells which limit ended the exchange.
    QVERIFY2(elapsed >= min_ms, qPrintable(QString::number(elapsed)));
    verify_read_stopped_at_cap(fault, proxy);
}

QTEST_MAIN(TestServerFaults)
#include "tst_server_faults.moc"
