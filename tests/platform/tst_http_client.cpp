/*
 * Sends real requests through the HTTP client to servers on the loopback interface and checks both
 * ends: the response the caller gets and the request the server recorded. Most tests script a
 * reply, send one request and then compare. The timing tests measure the call from outside with a
 * steady clock and accept a window around the limit. Others cover the size cap, parallel callers,
 * proxy variables and the loading of libcurl. A reply must be pushed before the request that is to
 * receive it.
 */
#include "fakes/fake_llm_server.h"
#include "fakes/recording_listener.h"
#include "fakes/silent_server.h"
#include "platform/curl_api.h"
#include "platform/http_client.h"

#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using platform::HttpRequest;
using platform::HttpResponse;
using std::chrono::milliseconds;
using Flavour = FakeLlmServer::Flavour;

// Needed for the `flavour` column, which stores the enum in a `QVariant`.
Q_DECLARE_METATYPE(Flavour)

namespace {

constexpr std::size_t mebibyte = 1024 * 1024;

// A sub-second limit must really end the exchange at its limit, not at the next whole second as
// a check once a second would; this is how late a busy machine may still see it end.
constexpr long long sub_second_margin_ms = 600;

// Passes the size explicitly so that NUL bytes inside a body survive; building from the pointer
// alone would stop at the first one. `bytes()` does the same in the other direction.
std::string str(const QByteArray& bytes) {
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The lambda takes an unsigned char because `std::tolower` is undefined for negative values, which
// bytes above 0x7F are where `char` is signed.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Header names are compared without regard to case, as HTTP requires, and the first match wins. An
// absent header gives an empty string, the same as one with an empty value.
std::string response_header(const HttpResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
        if (lower(key) == lower(name))
            return value;
    }
    return {};
}

// Uses the steady clock, so an adjustment of the system time during a test cannot distort the
// measured limits.
long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// Leaves the time limits and the size cap at the client's defaults; tests about a limit set their
// own on the returned request.
HttpRequest chat_post(const FakeLlmServer& server, std::string body) {
    HttpRequest request;
    request.method = "POST";
    request.url = server.base_url() + "/v1/chat/completions";
    request.headers = {"Content-Type: application/json"};
    request.body = std::move(body);
    return request;
}

} // namespace

// Qt Test runs each slot that has a `_data` partner once per row of that partner's table. Servers
// and requests are local to the slots, so rows do not see each other's recorded traffic.
class TstHttpClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void percent_encode_data();
    void percent_encode();
    void get_returns_body_and_headers();
    void post_sends_body_byte_for_byte_data();
    void post_sends_body_byte_for_byte();
    void query_is_percent_encoded_data();
    void query_is_percent_encoded();
    void other_statuses_complete_data();
    void other_statuses_complete();
    void refused_connection_fails();
    void connect_limit_ends_connecting();
    void wait_limit_ends_exchange_data();
    void wait_limit_ends_exchange();
    void steady_flow_outlasts_every_limit();
    void endless_trickle_ends_at_the_exchange_limit();
    void response_size_is_capped_data();
    void response_size_is_capped();
    void concurrent_calls_get_their_own_replies();
    void proxies_from_the_environment_are_ignored_data();
    void proxies_from_the_environment_are_ignored();
    void libcurl_is_loaded_by_name_or_said_why_not_data();
    void libcurl_is_loaded_by_name_or_said_why_not();
};

void TstHttpClient::percent_encode_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("unreserved kept") << QByteArray("AZaz09-._~") << QByteArray("AZaz09-._~");
    QTest::newRow("space") << QByteArray("a b") << QByteArray("a%20b");
    QTest::newRow("plus") << QByteArray("a+b") << QByteArray("a%2Bb");
    QTest::newRow("percent") << QByteArray("100%") << QByteArray("100%25");
    // Characters with a meaning in URLs are encoded as well, so the function suits a single
    // component such as a query value and not a whole URL, whose slashes and colons it would
    // destroy.
    QTest::newRow("reserved") << QByteArray("!*'();:@&=$,/?#[]")
                              << QByteArray("%21%2A%27%28%29%3B%3A%40%26%3D%24%2C%2F%3F%23%5B%5D");
    // The length is given because the literal starts with NUL, where the one-argument constructor
    // would stop and leave an empty array.
    QTest::newRow("NUL and 0xFF") << QByteArray("\0\xff", 2) << QByteArray("%00%FF");
    QTest::newRow("Japanese UTF-8") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac")
                                    << QByteArray("%E6%97%A5%E6%9C%AC");
}

void TstHttpClient::percent_encode() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(bytes(platform::percent_encode(str(text))), encoded);
}

void TstHttpClient::get_returns_body_and_headers() {
    FakeLlmServer server(Flavour::Ollama);
    HttpRequest request;
    request.url = server.base_url() + "/";
    // The two spaces inside the value must arrive as two; the check on the recorded request would
    // notice a client that collapsed them.
    request.headers = {"X-Tandrel-Probe: one  two", "Accept: text/plain"};

    const HttpResponse response = platform::http_send(request);

    QVERIFY2(response.completed, response.error.c_str());
    QCOMPARE(response.status, 200L);
    QCOMPARE(response.body, std::string("Ollama is running"));
    QCOMPARE(response_header(response, "Content-Type"), std::string("text/plain; charset=utf-8"));
    // "Ollama is running" is 17 bytes long.
    QCOMPARE(response_header(response, "Content-Length"), std::string("17"));

    const auto requests = server.requests();
    QCOMPARE(requests.size(), std::size_t(1));
    QCOMPARE(requests[0].method, std::string("GET"));
    QCOMPARE(requests[0].path, std::string("/"));
    QCOMPARE(requests[0].header("x-tandrel-probe"), std::string("one  two"));
    QCOMPARE(requests[0].header("Accept"), std::string("text/plain"));
}

void TstHttpClient::post_sends_body_byte_for_byte_data() {
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("JSON with Japanese")
        << QByteArray(R"({"model":"m","messages":[{"role":"user","content":"\xe6\x97\xa5\xe6\x9c\xac"}]})");
    // The explicit 7 covers a, NUL, b, CR, LF, c and 0xFF. Text handling anywhere on the way would
    // cut the body at NUL or alter the line end.
    QTest::newRow("NUL, CR LF and 0xFF") << QByteArray("a\0b\r\nc\xff", 7);
    // Large enough that curl would ask for "100-continue" on its own.
    QTest::newRow("2 MiB") << QByteArray(qsizetype(2 * mebibyte), 'j');
    // A POST without content must still be a POST and announce a length of 0, which the recorded
    // method and `Content-Length` show.
    QTest::newRow("empty") << QByteArray();
}

void TstHttpClient::post_sends_body_byte_for_byte() {
    QFETCH(QByteArray, body);
    FakeLlmServer server(Flavour::LmStudio);
    ScriptedReply reply;
    reply.body = FakeLlmServer::chat_reply_body("\xe3\x81\xaf\xe3\x81\x84");
    server.push_chat_reply(reply);

    const HttpResponse response = platform::http_send(chat_post(server, str(body)));

    QVERIFY2(response.completed, response.error.c_str());
    QCOMPARE(response.status, 200L);
    QCOMPARE(response.body, FakeLlmServer::chat_reply_body("\xe3\x81\xaf\xe3\x81\x84"));

    const auto requests = server.requests();
    QCOMPARE(requests.size(), std::size_t(1));
    QCOMPARE(requests[0].method, std::string("POST"));
    QCOMPARE(requests[0].path, std::string("/v1/chat/completions"));
    QCOMPARE(bytes(requests[0].body), body);
    QCOMPARE(requests[0].header("Content-Type"), std::string("application/json"));
    // The length counts bytes, so the row with NUL must announce 7.
    QCOMPARE(requests[0].header("Content-Length"), std::to_string(body.size()));
    // An empty result means that no `Expect` header arrived. With one, the client could pause
    // before sending the body while it waited for the server's go-ahead.
    QCOMPARE(requests[0].header("Expect"), std::string());
}

void TstHttpClient::query_is_percent_encoded_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("space") << QByteArray("a b") << QByteArray("a%20b");
    QTest::newRow("slash") << QByteArray("a/b") << QByteArray("a%2Fb");
    QTest::newRow("ampersand") << QByteArray("a&b") << QByteArray("a%26b");
    QTest::newRow("equals") << QByteArray("a=b") << QByteArray("a%3Db");
    QTest::newRow("tilde") << QByteArray("a~b") << QByteArray("a~b");
    QTest::newRow("Japanese") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac") << QByteArray("%E6%97%A5%E6%9C%AC");
    QTest::newRow("plus") << QByteArray("a+b") << QByteArray("a%2Bb");
}

void TstHttpClient::query_is_percent_encoded() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, encoded);
    FakeLlmServer server(Flavour::LmStudio);
    HttpRequest request;
    request.url = server.base_url() + "/v1/models";
    // The name contains a space, so names have to be encoded as well as values, and the second
    // pair shows that order is kept and a bare `&` separates the pairs.
    request.query = {{"search term", str(value)}, {"page", "2"}};

    const HttpResponse response = platform::http_send(request);

    QVERIFY2(response.completed, response.error.c_str());
    QCOMPARE(response.status, 200L);
    const auto requests = server.requests();
    QCOMPARE(requests.size(), std::size_t(1));
    QCOMPARE(requests[0].path, std::string("/v1/models"));
    // For the value `a&b` the whole query is `search%20term=a%26b&page=2`; an unencoded `&` would
    // have split it into three parameters.
    QCOMPARE(bytes(requests[0].query), "search%20term=" + encoded + "&page=2");
}

void TstHttpClient::other_statuses_complete_data() {
    QTest::addColumn<Flavour>("flavour");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("scripted_status"); // 0: nothing scripted
    QTest::addColumn<QByteArray>("scripted_body");
    QTest::addColumn<long>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("Ollama unknown path") << Flavour::Ollama << QByteArray("GET") << QByteArray("/api/none")
                                         << 0 << QByteArray() << 404L << QByteArray("404 page not found");
    // An error can come with status 200, so the status alone does not tell a caller that the
    // request was understood. The client passes the body on unchanged.
    QTest::newRow("LM Studio unknown path answers 200")
        << Flavour::LmStudio << QByteArray("POST") << QByteArray("/api/none") << 0 << QByteArray() << 200L
        << QByteArray(R"x({"error":"Unexpected endpoint or method. (POST /api/none)"})x");
    QTest::newRow("scripted 401") << Flavour::Ollama << QByteArray("POST")
                                  << QByteArray("/v1/chat/completions") << 401 << QByteArray("unauthorized")
                                  << 401L << QByteArray("unauthorized");
    QTest::newRow("scripted 500") << Flavour::LmStudio << QByteArray("POST")
                                  << QByteArray("/v1/chat/completions") << 500
                                  << QByteArray(R"({"error":"boom"})") << 500L
                                  << QByteArray(R"({"error":"boom"})");
}

void TstHttpClient::other_statuses_complete() {
    QFETCH(Flavour, flavour);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(int, scripted_status);
    QFETCH(QByteArray, scripted_body);
    QFETCH(long, status);
    QFETCH(QByteArray, body);
    FakeLlmServer server(flavour);
    // With 0 nothing is pushed and the fake server gives its own answer for the unknown path.
    if (scripted_status != 0) {
        ScriptedReply reply;
        reply.status = scripted_status;
        reply.body = str(scripted_body);
        server.push_chat_reply(reply);
    }
    HttpRequest request;
    request.method = str(method);
    request.url = server.base_url() + str(path);
    request.body = method == "POST" ? "{}" : "";

    const HttpResponse response = platform::http_send(request);

    QVERIFY2(response.completed, response.error.c_str());
    QCOMPARE(response.status, status);
    QCOMPARE(bytes(response.body), body);
    // `error` is about the exchange, not about the status: a 401 or 500 that arrived in full
    // counts as completed and leaves it empty.
    QVERIFY(response.error.empty());
}

void TstHttpClient::refused_connection_fails() {
    int port = 0;
    {
        // The listener exists only inside this block. It yields a port number that was free a
        // moment ago, on which nothing should be listening once the block ends.
        SilentServer closed_again;
        port = closed_again.port();
    }
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/";

    const HttpResponse response = platform::http_send(request);

    QVERIFY(!response.completed);
    // No status line was received, so the status stays 0.
    QCOMPARE(response.status, 0L);
    QVERIFY2(lower(response.error).find("connect") != std::string::npos, response.error.c_str());
}

void TstHttpClient::connect_limit_ends_connecting() {
    // A listener whose backlog is full drops further handshakes, so connecting never completes.
    SilentServer server(0);
    // If the backlog could not be filled, the connection would be made and the test would measure
    // the wait limit instead.
    QVERIFY(server.fill_backlog() > 0);
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    request.connect_timeout = milliseconds(300);
    // Far longer than the connect limit, so an end near 300 ms can only come from the latter. The
    // accepted window runs from 280 ms to just under 900 ms.
    request.wait_timeout = milliseconds(10000);

    const auto start = std::chrono::steady_clock::now();
    const HttpResponse response = platform::http_send(request);
    const long long elapsed = elapsed_ms(start);

    QVERIFY(!response.completed);
    QVERIFY2(lower(response.error).find("connect") != std::string::npos, response.error.c_str());
    QVERIFY2(elapsed >= 300 - 20, std::to_string(elapsed).c_str());
    QVERIFY2(elapsed < 300 + sub_second_margin_ms, std::to_string(elapsed).c_str());
}

void TstHttpClient::wait_limit_ends_exchange_data() {
    QTest::addColumn<QByteArray>("server_kind");
    QTest::addColumn<int>("limit_ms");

    QTest::newRow("silent server, 100 ms") << QByteArray("silent") << 100;
    QTest::newRow("silent server, 500 ms") << QByteArray("silent") << 500;
    QTest::newRow("reply delayed past the limit") << QByteArray("delayed") << 300;
    QTest::newRow("stall mid-body") << QByteArray("stalled") << 300;
}

void TstHttpClient::wait_limit_ends_exchange() {
    QFETCH(QByteArray, server_kind);
    QFETCH(int, limit_ms);
    // One of the two is created, depending on the row. Both pointers live at function level so
    // that the server outlasts the exchange; destroying it earlier could end the connection before
    // the limit does.
    std::unique_ptr<SilentServer> silent;
    std::unique_ptr<FakeLlmServer> fake;
    std::string url;
    if (server_kind == "silent") {
        silent = std::make_unique<SilentServer>();
        url = "http://127.0.0.1:" + std::to_string(silent->port()) + "/v1/chat/completions";
    } else {
        fake = std::make_unique<FakeLlmServer>(Flavour::LmStudio);
        ScriptedReply reply;
        // Long enough that the reply has a middle to stall in, after part of the body was sent.
        reply.body = FakeLlmServer::chat_reply_body(std::string(2000, 'z'));
        if (server_kind == "delayed")
            reply.delay = milliseconds(30000);
        else
            reply.stall_mid_body = true;
        fake->push_chat_reply(reply);
        url = fake->base_url() + "/v1/chat/completions";
    }
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = R"({"model":"test-model"})";
    request.wait_timeout = milliseconds(limit_ms);

    const auto start = std::chrono::steady_clock::now();
    const HttpResponse response = platform::http_send(request);
    const long long elapsed = elapsed_ms(start);

    QVERIFY(!response.completed);
    // The text is the same for all four rows, including the stall after part of the body: the
    // limit concerns the silence since the last data, not whether data ever came.
    QCOMPARE(response.error,
             "Operation timed out after " + std::to_string(limit_ms) + " milliseconds with no data");
    // Ending early would be as wrong as ending late; the 20 ms only absorb timer rounding.
    QVERIFY2(elapsed >= limit_ms - 20, std::to_string(elapsed).c_str());
    QVERIFY2(elapsed < limit_ms + sub_second_margin_ms, std::to_string(elapsed).c_str());
}

void TstHttpClient::steady_flow_outlasts_every_limit() {
    // 150 chunks at least 25 ms apart: no wait comes near the wait limit, and the whole exchange
    // lasts longer than the connect limit and four wait limits (3.3 s), by more the busier the
    // machine is. Only time without steady progress counts against the exchange.
    constexpr int chunks = 150;
    constexpr int pause_ms = 25;
    constexpr std::size_t chunk_bytes = 16 * 1024;
    FakeLlmServer server(Flavour::LmStudio);
    ScriptedReply reply;
    reply.filler_bytes = chunks * chunk_bytes;
    reply.chunk_bytes = chunk_bytes;
    reply.chunk_pause = milliseconds(pause_ms);
    server.push_chat_reply(reply);
    HttpRequest request = chat_post(server, "{}");
    request.connect_timeout = milliseconds(100);
    request.wait_timeout = milliseconds(800);
    // 100 + 4 * 800 = 3300 ms, the budget that a reply without steady progress would use up.
    const long long exchange_limit_ms = 100 + 4 * 800;

    const auto start = std::chrono::steady_clock::now();
    const HttpResponse response = platform::http_send(request);
    const long long elapsed = elapsed_ms(start);

    QVERIFY2(response.completed, response.error.c_str());
    QCOMPARE(response.body.size(), chunks * chunk_bytes);
    // 150 chunks have 149 pauses between them, at least 3725 ms. The second condition makes sure
    // that the run really went past the 3300 ms it is meant to outlast.
    QVERIFY2(elapsed >= (chunks - 1) * pause_ms && elapsed > exchange_limit_ms,
             std::to_string(elapsed).c_str());
}

void TstHttpClient::endless_trickle_ends_at_the_exchange_limit() {
    // One byte every 25 ms never meets the 600 ms wait limit, and is far too slow to count as
    // progress: the exchange ends once it has spent the connect limit and four wait limits.
    FakeLlmServer server(Flavour::LmStudio);
    // At one byte per 25 ms the 100,000 bytes would take more than 40 minutes, so the reply cannot
    // finish before the limit.
    ScriptedReply reply;
    reply.filler_bytes = 100000;
    reply.chunk_bytes = 1;
    reply.chunk_pause = milliseconds(25);
    server.push_chat_reply(reply);
    HttpRequest request = chat_post(server, "{}");
    request.connect_timeout = milliseconds(200);
    request.wait_timeout = milliseconds(600);
    // 200 + 4 * 600 = 2600 ms. The error must name exactly this number, while the measured time
    // may reach almost twice that on a busy machine.
    const long long exchange_limit_ms = 200 + 4 * 600;

    const auto start = std::chrono::steady_clock::now();
    const HttpResponse response = platform::http_send(request);
    const long long elapsed = elapsed_ms(start);

    QVERIFY(!response.completed);
    QCOMPARE(response.error,
             "Operation timed out after " + std::to_string(exchange_limit_ms) +
                 " milliseconds in all without steady progress, the server sending too slowly");
    QVERIFY2(elapsed >= exchange_limit_ms && elapsed < 2 * exchange_limit_ms,
             std::to_string(elapsed).c_str());
}

void TstHttpClient::response_size_is_capped_data() {
    QTest::addColumn<qulonglong>("reply_bytes");
    QTest::addColumn<bool>("announce_length");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("chunk_pause_ms");

    QTest::newRow("100 MB streamed") << qulonglong(100'000'000) << false << false << 0;
    QTest::newRow("100 MB announced") << qulonglong(100'000'000) << true << false << 0;
    // Only the announcement can fail this one by size: after 1 KiB the body pauses past the wait limit.
    QTest::newRow("100 MB announced, trickling") << qulonglong(100'000'000) << true << false << 30000;
    // The cap is inclusive: 1,048,576 bytes pass and 1,048,577 do not, whether the length was
    // announced or only became known while reading.
    QTest::newRow("cap exactly, streamed") << qulonglong(mebibyte) << false << true << 0;
    QTest::newRow("cap exactly, announced") << qulonglong(mebibyte) << true << true << 0;
    QTest::newRow("one byte over, streamed") << qulonglong(mebibyte + 1) << false << false << 0;
    QTest::newRow("one byte over, announced") << qulonglong(mebibyte + 1) << true << false << 0;
}

void TstHttpClient::response_size_is_capped() {
    QFETCH(qulonglong, reply_bytes);
    QFETCH(bool, announce_length);
    QFETCH(bool, fits);
    QFETCH(int, chunk_pause_ms);
    FakeLlmServer server(Flavour::Ollama);
    ScriptedReply reply;
    reply.filler_bytes = reply_bytes;
    reply.announce_length = announce_length;
    if (chunk_pause_ms > 0) {
        reply.chunk_bytes = 1024;
        reply.chunk_pause = milliseconds(chunk_pause_ms);
    }
    server.push_chat_reply(reply);
    HttpRequest request = chat_post(server, "{}");
    request.max_response_bytes = mebibyte;
    // Much shorter than the 30 s pause of the trickling row. A client that ignored the announced
    // length would end there with the timeout's message, and the comparison of the error text
    // would fail.
    request.wait_timeout = milliseconds(2000);

    const HttpResponse response = platform::http_send(request);

    if (fits) {
        QVERIFY2(response.completed, response.error.c_str());
        QCOMPARE(response.body, std::string(reply_bytes, 'x'));
        return;
    }
    QVERIFY(!response.completed);
    QCOMPARE(response.error, std::string("response larger than 1048576 bytes"));
    // The part received before the cap was hit is not handed out, so a caller cannot mistake it
    // for a whole reply.
    QVERIFY(response.body.empty());
    // The exchange was cut short instead of reading everything and discarding it.
    server.stop();
    // For 100 MB the bound is half the reply, 50,000,000 bytes. For one byte over the cap the 16
    // MiB floor applies, since so small a reply may be sent in full before the client hangs up.
    QVERIFY2(server.filler_bytes_sent() < std::max<std::size_t>(reply_bytes / 2, 16 * mebibyte),
             std::to_string(server.filler_bytes_sent()).c_str());
}

void TstHttpClient::concurrent_calls_get_their_own_replies() {
    constexpr int callers = 8;
    FakeLlmServer server(Flavour::LmStudio);
    // The reply repeats the request's body, so an answer delivered to the wrong caller shows up in
    // the comparison below.
    server.set_chat_responder([](const RecordedRequest& request) {
        ScriptedReply reply;
        reply.body = FakeLlmServer::chat_reply_body("echo " + request.body);
        reply.delay = milliseconds(50); // so the calls overlap on the server
        return reply;
    });

    // Sized before the threads start. Each thread writes only its own element and the vector never
    // grows, so no lock is needed.
    std::vector<HttpResponse> responses(callers);
    // Holds the callers until all eight have arrived, so that their first use of the client falls
    // together instead of being spread out by thread creation.
    std::latch start(callers);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        // `i` is captured by value because the loop changes it while the threads run; everything
        // else is shared by reference and outlives the join.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            responses[std::size_t(i)] =
                platform::http_send(chat_post(server, R"({"caller":)" + std::to_string(i) + "}"));
        });
    }
    // The responses may be read only after the joins. The checks also wait until here because a
    // failing one returns from the function, and destroying a joinable thread ends the program.
    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < callers; ++i) {
        const HttpResponse& response = responses[std::size_t(i)];
        QVERIFY2(response.completed, response.error.c_str());
        QCOMPARE(response.status, 200L);
        QCOMPARE(response.body,
                 FakeLlmServer::chat_reply_body(R"(echo {"caller":)" + std::to_string(i) + "}"));
    }
    QCOMPARE(server.requests().size(), std::size_t(callers));
}

void TstHttpClient::proxies_from_the_environment_are_ignored_data() {
    QTest::addColumn<QByteArray>("scheme");
    QTest::addColumn<QList<QByteArray>>("variables");

    // curl reads the plain-HTTP variable in lower case only, while the others work in both cases.
    QTest::newRow("http_proxy") << QByteArray("http") << QList<QByteArray>{"http_proxy"};
    QTest::newRow("https_proxy") << QByteArray("https") << QList<QByteArray>{"https_proxy"};
    QTest::newRow("HTTPS_PROXY") << QByteArray("https") << QList<QByteArray>{"HTTPS_PROXY"};
    QTest::newRow("ALL_PROXY, http") << QByteArray("http") << QList<QByteArray>{"ALL_PROXY"};
    QTest::newRow("all_proxy, https") << QByteArray("https") << QList<QByteArray>{"all_proxy"};
    QTest::newRow("every one, NO_PROXY empty")
        << QByteArray("http") << QList<QByteArray>{"http_proxy", "https_proxy", "HTTPS_PROXY",
                                                   "all_proxy",  "ALL_PROXY",   "NO_PROXY"};
}

void TstHttpClient::proxies_from_the_environment_are_ignored() {
    QFETCH(QByteArray, scheme);
    QFETCH(QList<QByteArray>, variables);
    // The site is not a name the client could treat as local; the proxy would record what it got.
    RecordingListener site("127.0.0.2");
    RecordingListener proxy;
    for (const QByteArray& name : variables)
        qputenv(name.constData(), name == "NO_PROXY" ? QByteArray() : QByteArray::fromStdString(proxy.url()));
    // Runs on an early return from a failed check too, so the variables do not leak into later
    // rows. It removes them and does not bring back values set before the test.
    const auto unset = qScopeGuard([&] {
        for (const QByteArray& name : variables)
            qunsetenv(name.constData());
    });

    HttpRequest request;
    request.method = "POST";
    request.url =
        scheme.toStdString() + "://127.0.0.2:" + std::to_string(site.port()) + "/wp-json/wp/v2/posts";
    request.headers = {"Authorization: Basic dXNlcjpzZWNyZXQ="};
    request.body = "{}";
    request.wait_timeout = milliseconds(3000);
    // The result is dropped because the exchange cannot complete; what the two listeners saw
    // decides the test.
    platform::http_send(request); // the site closes without an answer

    // Waited for here but checked after the proxy, so that a request which took the wrong way is
    // reported with what the proxy received.
    const bool reached_site = site.wait_for_connection(milliseconds(3000));
    QVERIFY2(proxy.connections() == 0, ("the proxy got: " + proxy.received()).c_str());
    QVERIFY(reached_site);
    const std::string reached = site.received();
    if (scheme == "http") {
        QVERIFY2(reached.starts_with("POST /wp-json/wp/v2/posts HTTP/1.1\r\n"), reached.c_str());
        QVERIFY(reached.find("Authorization: Basic dXNlcjpzZWNyZXQ=") != std::string::npos);
    } else {
        // Has to precede the next line, which reads the first byte.
        QVERIFY(!reached.empty());
        QCOMPARE(int(reached[0]), 0x16); // a TLS handshake record, straight to the site
    }
}

void TstHttpClient::libcurl_is_loaded_by_name_or_said_why_not_data() {
    QTest::addColumn<QStringList>("file_names");
    QTest::addColumn<QString>("error"); // empty: loaded
    const QString missing = QStringLiteral("libtandrel-no-such-curl.so.4");
    QTest::newRow("no such file") << QStringList{missing}
                                  << QStringLiteral("libcurl could not be loaded: ") + missing;
    // This library exists and loads but has none of curl's functions, so it reaches the symbol
    // check. The expected text ends after the first missing name because more names follow.
    QTest::newRow("not libcurl") << QStringList{QStringLiteral("libz.so.1")}
                                 << QStringLiteral(
                                        "libcurl could not be loaded: the library lacks curl_global_init, ");
    // A name that cannot be loaded must not end the search; the second one is tried and no error
    // is expected.
    QTest::newRow("the next name") << QStringList{missing, QStringLiteral("libcurl.so.4")} << QString();
}

void TstHttpClient::libcurl_is_loaded_by_name_or_said_why_not() {
    QFETCH(QStringList, file_names);
    QFETCH(QString, error);
    std::vector<std::string> names;
    for (const QString& name : file_names)
        names.push_back(name.toStdString());

    const platform::CurlApiLoad load = platform::load_curl_api(names);

    if (error.isEmpty()) {
        QVERIFY2(load.api.has_value(), load.error.c_str());
        // Samples an easy, a multi and a list function, so that a table filled only in part is
        // noticed.
        QVERIFY(load.api->easy_init && load.api->multi_poll && load.api->slist_free_all);
    } else {
        QVERIFY(!load.api);
        // Only the beginning is compared, which leaves the rest of the list of missing functions
        // free to change.
        QVERIFY2(load.error.starts_with(error.toStdString()), load.error.c_str());
    }
}

// Runs without an application object: the client is called directly and blocks until the exchange
// ends, so no event loop is needed.
QTEST_APPLESS_MAIN(TstHttpClient)

#include "tst_http_client.moc"
