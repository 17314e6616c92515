/*
 * Exercises the WordPress REST client at three levels: pure functions that build headers and
 * addresses or read answers, calls made against a scripted local HTTP server, and calls made
 * against a real WordPress. The scripted tests give the server a canned reply, run one client
 * function, then compare its result with the requests the server recorded, so both sides of the
 * exchange are pinned. The real-site tests write through the client and read back through the
 * TestWordPress helper, which keeps the check apart from the code under test. Tables of rows live
 * in the slots ending in _data, and Qt Test runs the slot of the same name once per row. The
 * trusted CA file is state that outlasts a test, so the TLS test resets it itself.
 */
#include "fakes/scripted_http_server.h"
#include "support/outside_programs.h"
#include "support/test_certificates.h"
#include "support/test_wordpress.h"

#include "platform/http_client.h"
#include "wordpress/wp_rest_client.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::json;

// Shared by fake_site, the expected Authorization value and the leak checks, so all three follow a
// change here. Keep it ASCII: some uses read it as Latin-1 text and one encodes its raw bytes, and
// these agree only for ASCII.
constexpr auto fake_password = "s3cret pass";

// Gathers what the client logs during a test. The mutex lets lines arrive from another thread
// while the test reads them.
struct LogLines {
    // The returned callback holds a pointer to this object, so the LogLines must outlive whatever
    // keeps the callback.
    LogFn sink() {
        return [this](const QString& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    // Hands out a copy made under the lock, so a caller can iterate or append to it without
    // touching the collected lines.
    QStringList all() {
        std::lock_guard lock(mutex);
        return lines;
    }
    std::mutex mutex;
    QStringList lines;
};

// The user "editor" is repeated by hand in the expected header and in the verify_no_secret calls;
// change them together.
WpSite fake_site(const ScriptedHttpServer& server) {
    return wp_site(QString::fromStdString(server.base_url()), QStringLiteral("editor"),
                   QString::fromLatin1(fake_password));
}

// The password is a separate argument rather than taken from the fixture, which lets a test log in
// as a known user with a wrong one.
WpSite real_site(const TestWordPress& wordpress, const QString& password) {
    return wp_site(wordpress.url, wordpress.user, password);
}

// Returns the path it was given, so the call can stand directly as the argument of upload_media.
QString write_png(const QString& path, QColor color = Qt::red) {
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(color);
    // QVERIFY contains a plain return and cannot be used in a function that returns a value, so a
    // failed write aborts the whole run instead.
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// No line mentions the password or the Base64 text that carries it.
void verify_no_secret(const QStringList& lines, const QString& user, const QString& password) {
    // The user name has to be part of the encoded text: Base64 works on groups of three bytes, so
    // the password encoded alone would look different from the same password behind "editor:".
    const QString encoded = QString::fromLatin1((user + QLatin1Char(':') + password).toUtf8().toBase64());
    // A failing QVERIFY2 returns from this helper alone. The calling test goes on to its next
    // line, but is still recorded as failed.
    for (const QString& line : lines) {
        QVERIFY2(!line.contains(password), qPrintable(line));
        QVERIFY2(!line.contains(encoded), qPrintable(line));
    }
}

// How many terms of the site carry `name`, found by the unique part of it (WordPress's own search
// misses names it stores escaped).
int terms_named(const TestWordPress& wordpress, const QString& taxonomy, const QString& name,
                Qt::CaseSensitivity sensitivity = Qt::CaseSensitive) {
    // Takes the last two fields between underscores, so a name ending in "_12_34" is searched as
    // "12_34". The names passed in come from unique_name, and this relies on their ending in such
    // a part.
    const QString token = name.section(QLatin1Char('_'), -2);
    // One page of at most 100 terms is read, so the count is reliable as long as the token is rare
    // on the site.
    const Json terms = wordpress.get(QStringLiteral("/wp/v2/%1").arg(taxonomy),
                                     {{"search", token.toStdString()}, {"per_page", "100"}});
    int count = 0;
    for (const Json& term : terms) {
        // The site may hand back "R&amp;D" for a term created as "R&D"; decoding first makes the
        // two comparable.
        const QString stored =
            decode_html_entities(QString::fromStdString(term.at("name").get<std::string>()));
        // The whole name must agree. A term that merely shares the token adds 0, a match adds 1.
        count += stored.compare(name, sensitivity) == 0;
    }
    return count;
}

// Turns a missing ID into -1, so the data tables can hold a plain int for both outcomes. Real IDs
// are positive, which keeps -1 free for "no ID".
long long id_of(const std::optional<long long>& id) {
    return id ? *id : -1;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in order of declaration. A
// new table-driven test needs a pair of slots, name and name_data, whose column names and types
// match the QFETCH lines exactly.
class TestWpRestClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An answer nested far deeper than any WordPress sends is refused as it is read, instead of
    // exhausting the worker's stack when the post ID is written out.
    void deeply_nested_answers_are_refused() {
        // The brackets balance, 200000 opening and 200000 closing, so the text is well-formed JSON
        // and the depth is what gets it refused, not a syntax error.
        const std::string deep = std::string(200000, '[') + std::string(200000, ']');
        QCOMPARE(read_created_post_id(QString::fromStdString("{\"id\":" + deep + "}")), std::nullopt);
        QCOMPARE(read_term_creation("{\"code\":" + deep + "}"), std::nullopt);
        // An unusable answer is kept apart from a search without a match, because
        // get_or_create_term goes on to create a term after the latter but stops after the former.
        QCOMPARE(int(read_term_search("[" + deep + "]", QStringLiteral("x")).outcome),
                 int(TermSearch::Outcome::unusable));
        QCOMPARE(read_media_upload("{\"id\":" + deep + "}").id, std::nullopt);
        // Within the bound, an ID WordPress sends as text is kept as it is.
        QCOMPARE(read_created_post_id(QStringLiteral("{\"id\":\"12\"}")),
                 std::optional<QString>(QStringLiteral("12")));
    }

    // Only a positive whole number names the new post; anything else leaves the last posted ID.
    void created_post_id_data() {
        QTest::addColumn<QString>("body");
        // An empty text in this column stands for "no ID expected"; the test turns it into
        // nullopt.
        QTest::addColumn<QString>("id");
        QTest::newRow("a number") << QStringLiteral(R"({"id":321,"status":"draft"})")
                                  << QStringLiteral("321");
        // The text is read as a number and written out again, so "0042" becomes "42" rather than
        // being passed on as it came.
        QTest::newRow("digits as text, leading zero")
            << QStringLiteral(R"({"id":"0042"})") << QStringLiteral("42");
        QTest::newRow("null") << QStringLiteral(R"({"id":null})") << QString();
        QTest::newRow("empty text") << QStringLiteral(R"({"id":""})") << QString();
        QTest::newRow("words") << QStringLiteral(R"({"id":"new"})") << QString();
        // The leading blank alone is enough for refusal; the text is not trimmed first.
        QTest::newRow("digits and more") << QStringLiteral(R"({"id":" 12"})") << QString();
        QTest::newRow("an object") << QStringLiteral(R"({"id":{"raw":7}})") << QString();
        QTest::newRow("a list") << QStringLiteral(R"({"id":[7]})") << QString();
        QTest::newRow("true") << QStringLiteral(R"({"id":true})") << QString();
        QTest::newRow("zero") << QStringLiteral(R"({"id":0})") << QString();
        QTest::newRow("negative") << QStringLiteral(R"({"id":-5})") << QString();
        // Refused outright, not cut down to 1.
        QTest::newRow("a fraction") << QStringLiteral(R"({"id":1.5})") << QString();
        // This is 2^64 - 1: it fits an unsigned 64-bit number but not a signed one, where a
        // careless conversion would wrap it to -1.
        QTest::newRow("past the largest ID") << QStringLiteral(R"({"id":18446744073709551615})") << QString();
    }
    void created_post_id() {
        QFETCH(QString, body);
        QFETCH(QString, id);
        QCOMPARE(read_created_post_id(body), id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    }

    void api_root_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("root");
        // Most rows are different spellings of one site and must all end in this same root, with a
        // single slash before wp-json.
        const QString site = QStringLiteral("https://blog.example/wp-json");
        QTest::newRow("bare") << QStringLiteral("https://blog.example") << site;
        QTest::newRow("trailing slash") << QStringLiteral("https://blog.example/") << site;
        QTest::newRow("several slashes") << QStringLiteral("https://blog.example///") << site;
        QTest::newRow("blanks and line breaks") << QStringLiteral("  \thttps://blog.example/ \n") << site;
        // U+3000 is the wide blank of Japanese input methods. It lies outside ASCII, so trimming
        // just spaces, tabs and line breaks would leave it in the host name.
        QTest::newRow("ideographic space") << QStringLiteral("\u3000https://blog.example/\u3000") << site;
        // Without a scheme the site is reached over TLS, never by libcurl's guess of http.
        QTest::newRow("no scheme") << QStringLiteral(" blog.example/ ") << site;
        // The text before the colon is a host here, although a general URL parser could take it
        // for a scheme.
        QTest::newRow("no scheme, a port")
            << QStringLiteral("blog.example:8080") << QStringLiteral("https://blog.example:8080/wp-json");
        QTest::newRow("no scheme, loopback and port")
            << QStringLiteral("127.0.0.1:40000") << QStringLiteral("https://127.0.0.1:40000/wp-json");
        // An explicit http is not upgraded. Whether the password may travel that way is decided
        // separately by sends_password_in_clear.
        QTest::newRow("http kept") << QStringLiteral("http://blog.example/")
                                   << QStringLiteral("http://blog.example/wp-json");
        // The scheme is recognised whatever its letter case, and then left as typed rather than
        // rewritten.
        QTest::newRow("schemes in capitals kept")
            << QStringLiteral("HTTP://blog.example") << QStringLiteral("HTTP://blog.example/wp-json");
        QTest::newRow("another scheme is no scheme")
            << QStringLiteral("ftp://blog.example") << QStringLiteral("https://ftp://blog.example/wp-json");
    }
    void api_root() {
        QFETCH(QString, address);
        QFETCH(QString, root);
        QCOMPARE(wp_api_root(address), root);
    }

    void authorization_header_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QStringLiteral("editor") << QStringLiteral("abcd efgh ijkl mnop");
        // With both parts empty the encoded text is a lone ":", which gives "Og==". The header is
        // still well formed.
        QTest::newRow("both empty") << QString() << QString();
        // Covers two rules at once: the pair is encoded as UTF-8, and colons in the password stay
        // unescaped, since Basic authentication splits at the first colon.
        QTest::newRow("Japanese user") << QStringLiteral("編集者") << QStringLiteral("pw:with:colons");
    }
    void authorization_header() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        const std::string header = wp_authorization_header(user, password);
        const std::string prefix = "Authorization: Basic ";
        QVERIFY(header.starts_with(prefix));
        // By default Qt skips characters that are not Base64. Aborting on them makes a stray line
        // break or blank inside the header fail the test.
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromStdString(header.substr(prefix.size())), QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(decoded);
        QCOMPARE(QString::fromUtf8(*decoded), user + QLatin1Char(':') + password);
    }

    // These rows hold addresses as a user would type them, and the test passes them through
    // wp_api_root first. That is why an address without a scheme counts as encrypted here: it has
    // become https by the time it is checked.
    void plain_http_to_another_host_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("in_clear");
        QTest::newRow("http to a site") << QStringLiteral("http://blog.example") << true;
        QTest::newRow("HTTP in capitals") << QStringLiteral("HTTP://blog.example/") << true;
        // A private network address is not loopback, so the password would still cross a wire
        // unencrypted.
        QTest::newRow("http to a LAN address") << QStringLiteral("http://192.168.1.20:8080") << true;
        QTest::newRow("https") << QStringLiteral("https://blog.example") << false;
        QTest::newRow("localhost") << QStringLiteral("http://localhost:8080") << false;
        QTest::newRow("127.0.0.1") << QStringLiteral("http://127.0.0.1:40000/") << false;
        QTest::newRow("other loopback") << QStringLiteral("http://127.0.1.1") << false;
        QTest::newRow("IPv6 loopback") << QStringLiteral("http://[::1]:8080") << false;
        // The whole host name has to match. A test for the prefix "localhost" would wrongly accept
        // this one.
        QTest::newRow("a name that starts like localhost")
            << QStringLiteral("http://localhost.example.com") << true;
        QTest::newRow("no scheme: https") << QStringLiteral("blog.example.com") << false;
        QTest::newRow("no scheme, a port: https") << QStringLiteral("blog.example.com:8080") << false;
        QTest::newRow("no scheme, loopback: https") << QStringLiteral("127.0.0.1:40000") << false;
        QTest::newRow("HTTPS in capitals") << QStringLiteral("HTTPS://blog.example") << false;
    }
    void plain_http_to_another_host() {
        QFETCH(QString, address);
        QFETCH(bool, in_clear);
        QCOMPARE(sends_password_in_clear(wp_api_root(address)), in_clear);
    }

    // Only an https:// root and a loopback http:// one are safe, whatever else reaches the check.
    void unsafe_unless_plainly_encrypted_or_local_data() {
        // These values go straight to the check, without wp_api_root in between. The same host
        // without a scheme is therefore true here and false in the table above.
        QTest::addColumn<QString>("api_root");
        QTest::addColumn<bool>("in_clear");
        QTest::newRow("no scheme") << QStringLiteral("blog.example.com/wp-json") << true;
        // Dots are legal in a scheme, so a URL parser may see the scheme "blog.example.com"
        // followed by a path. Such a root must not slip through as "not http".
        QTest::newRow("a host read as a scheme") << QStringLiteral("blog.example.com:8080/wp-json") << true;
        QTest::newRow("another scheme") << QStringLiteral("ftp://blog.example/wp-json") << true;
        // A loopback host does not excuse a missing scheme; both parts have to be right.
        QTest::newRow("scheme-relative") << QStringLiteral("//127.0.0.1/wp-json") << true;
        // The check leans towards refusal: a root it can make nothing of is reported as sending
        // the password in clear.
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("https") << QStringLiteral("https://blog.example/wp-json") << false;
        QTest::newRow("loopback http") << QStringLiteral("http://127.0.0.1:8080/wp-json") << false;
    }
    void unsafe_unless_plainly_encrypted_or_local() {
        QFETCH(QString, api_root);
        QFETCH(bool, in_clear);
        QCOMPARE(sends_password_in_clear(api_root), in_clear);
    }

    void html_entities_data() {
        QTest::addColumn<QString>("escaped");
        QTest::addColumn<QString>("plain");
        QTest::newRow("ampersand") << QStringLiteral("R&amp;D") << QStringLiteral("R&D");
        QTest::newRow("all of WordPress's")
            << QStringLiteral("&lt;a&gt; &quot;b&quot; &#039;c&#039;") << QStringLiteral("<a> \"b\" 'c'");
        // 0x30AB is the letter カ; the x that marks hexadecimal may be in either case.
        QTest::newRow("hex reference") << QStringLiteral("&#x30AB;&#X30AB;") << QStringLiteral("カカ");
        QTest::newRow("a lone ampersand") << QStringLiteral("A & B") << QStringLiteral("A & B");
        // The second piece lacks its semicolon and so is no entity; both pieces come back
        // unchanged.
        QTest::newRow("unknown entity kept")
            << QStringLiteral("&bogus; &amp") << QStringLiteral("&bogus; &amp");
        // The text is decoded in one pass: "&amp;" becomes "&", the remaining "amp;" is copied,
        // and the resulting "&amp;" is not looked at again.
        QTest::newRow("decoded once only") << QStringLiteral("&amp;amp;") << QStringLiteral("&amp;");
        // 0xD800 is one half of a surrogate pair and no character by itself. Decoding it would put
        // broken UTF-16 into the string, so the reference stays as text.
        QTest::newRow("surrogate refused") << QStringLiteral("&#xD800;") << QStringLiteral("&#xD800;");
    }
    void html_entities() {
        QFETCH(QString, escaped);
        QFETCH(QString, plain);
        QCOMPARE(decode_html_entities(escaped), plain);
    }

    // --- What goes over the wire, against a server that records it -----------------------

    void term_requests_carry_the_name_unchanged() {
        // The empty list tells the client that no such term exists, which forces it on to the
        // creation request. The creation reply names the term "x", yet its ID is taken, so the
        // name in that reply is not compared.
        ScriptedHttpServer server([](const RecordedRequest& request) {
            return request.method == "GET" ? scripted_reply(200, "[]")
                                           : scripted_reply(201, R"({"id":31,"name":"x"})");
        });
        // Unescaped in a query, "&" would end the parameter, "+" would read as a space and "#"
        // would start the fragment, so a missing escape shows up at once.
        const QString name = QStringLiteral("A&B + C#D タグ");
        QCOMPARE(id_of(get_or_create_term(name, QStringLiteral("tags"), fake_site(server))), 31);

        const auto requests = server.requests();
        QCOMPARE(requests.size(), 2u);
        QCOMPARE(requests[0].method, std::string("GET"));
        QCOMPARE(requests[0].path, std::string("/wp-json/wp/v2/tags"));
        // The server records the query still percent-encoded. "&" is %26, a space %20, "+" %2B,
        // "#" %23, and タ turns into its three UTF-8 bytes E3 82 BF.
        QCOMPARE(requests[0].query, std::string("search=A%26B%20%2B%20C%23D%20%E3%82%BF%E3%82%B0"));
        QCOMPARE(requests[1].method, std::string("POST"));
        QCOMPARE(requests[1].path, std::string("/wp-json/wp/v2/tags"));
        QVERIFY2(Json::parse(requests[1].body) == Json({{"name", name.toStdString()}}),
                 requests[1].body.c_str());
        QVERIFY(requests[1].header("Content-Type").starts_with("application/json"));
        const std::string expected_auth =
            "Basic " + QByteArray("editor:" + QByteArray(fake_password)).toBase64().toStdString();
        // The search has to be authenticated too, not just the creation.
        for (const RecordedRequest& request : requests)
            QCOMPARE(request.header("Authorization"), expected_auth);
    }

    // A row scripts the answer to the search and the answer to the creation. The last column tells
    // whether the creation may be sent at all; rows that expect no creation may leave its answer
    // as 0 and "".
    void term_answers_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("search_status");
        QTest::addColumn<QString>("search_body");
        QTest::addColumn<int>("create_status");
        QTest::addColumn<QString>("create_body");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("creation_sent");
        const QString created = QStringLiteral(R"({"id":90,"name":"Foo"})");
        // Element 5 only begins with the name and is passed over; 6 and 7 both match exactly and
        // the first of them wins.
        QTest::newRow("exact name, not the first element")
            << "Foo" << 200 << R"([{"id":5,"name":"Foo Bar"},{"id":6,"name":"Foo"},{"id":7,"name":"Foo"}])"
            << 0 << "" << 6 << false;
        QTest::newRow("only a longer name: created")
            << "Foo" << 200 << R"([{"id":5,"name":"Foo Bar"}])" << 201 << created << 90 << true;
        QTest::newRow("empty answer: created") << "Foo" << 200 << "[]" << 201 << created << 90 << true;
        // The stored name is decoded before it is compared, so the term is found and no duplicate
        // is attempted.
        QTest::newRow("escaped name matches")
            << "R&D" << 200 << R"([{"id":7,"name":"R&amp;D"}])" << 0 << "" << 7 << false;
        // The comparison of names minds letter case, so "Foo" does not count for "foo" and a
        // creation follows. The site refuses it with term_exists, and the term_id in that refusal,
        // 5, becomes the result.
        QTest::newRow("other letter case: the existing term")
            << "foo" << 200 << R"([{"id":5,"name":"Foo"}])" << 400
            << R"({"code":"term_exists","message":"exists","data":{"status":400,"term_id":5}})" << 5 << true;
        QTest::newRow("creation refused otherwise")
            << "Foo" << 200 << "[]" << 401 << R"({"code":"rest_cannot_create","data":{"status":401}})" << -1
            << true;
        // A JSON error object is not the end: a search the site refuses still leads to an attempt
        // to create the term.
        QTest::newRow("search error object: created")
            << "Foo" << 401 << R"({"code":"rest_forbidden","data":{"status":401}})" << 201 << created << 90
            << true;
        // An answer that is not JSON stops the process. The creation is scripted to succeed with
        // 90, so a result of -1 shows that it was not tried.
        QTest::newRow("HTML search answer: nothing")
            << "Foo" << 200 << "<html><body>Hi</body></html>" << 201 << created << -1 << false;
        // The name matches but there is no ID to use. Giving up here avoids asking for a second
        // term of the same name.
        QTest::newRow("element without id: nothing")
            << "Foo" << 200 << R"([{"name":"Foo"}])" << 201 << created << -1 << false;
        QTest::newRow("creation answered with HTML")
            << "Foo" << 200 << "[]" << 500 << "<html>error</html>" << -1 << true;
    }
    void term_answers() {
        QFETCH(QString, name);
        QFETCH(int, search_status);
        QFETCH(QString, search_body);
        QFETCH(int, create_status);
        QFETCH(QString, create_body);
        QFETCH(int, expected);
        QFETCH(bool, creation_sent);
        // The handler refers to the fetched values by reference. They are declared before the
        // server and thus destroyed after it.
        ScriptedHttpServer server([&](const RecordedRequest& request) {
            if (request.method == "GET")
                return scripted_reply(search_status, search_body.toStdString());
            return scripted_reply(create_status, create_body.toStdString());
        });
        QCOMPARE(id_of(get_or_create_term(name, QStringLiteral("categories"), fake_site(server))), expected);
        QCOMPARE(server.requests().size(), creation_sent ? 2u : 1u);
    }

    // A .png suffix, in small letters or capitals, gives image/png. The other names, including
    // .gif and names without a suffix, are declared image/jpeg.
    void upload_headers_and_body_data() {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<std::string>("media_type");
        QTest::newRow("png in capitals") << QStringLiteral("photo.PNG") << std::string("image/png");
        QTest::newRow("png") << QStringLiteral("th_1765000000.png") << std::string("image/png");
        QTest::newRow("jpg") << QStringLiteral("photo.jpg") << std::string("image/jpeg");
        QTest::newRow("gif") << QStringLiteral("photo.gif") << std::string("image/jpeg");
        QTest::newRow("no extension") << QStringLiteral("photo") << std::string("image/jpeg");
        QTest::newRow("dot in the folder only") << QStringLiteral("photo") << std::string("image/jpeg");
    }
    void upload_headers_and_body() {
        QFETCH(QString, file_name);
        QFETCH(std::string, media_type);
        QTemporaryDir dir;
        // The row's name also selects the folder. Here the path becomes ".../a.png/photo", whose
        // last dot belongs to the folder, so the suffix must be looked for in the file name alone.
        // Wrapping the tag in QByteArray compares the text, not the pointers.
        const QString folder = QTest::currentDataTag() == QByteArray("dot in the folder only")
                                   ? dir.filePath(QStringLiteral("a.png"))
                                   : dir.path();
        // Creates the extra folder "a.png"; for the other rows the folder already exists and this
        // changes nothing.
        QDir().mkpath(folder);
        // The length is given because of the zero byte in the middle: 8 bytes of signature, the
        // zero and 9 letters make 18. Without it the array would end at the zero. The bytes are no
        // valid image, so the upload must not depend on decoding them.
        const QByteArray bytes("\x89PNG\r\n\x1a\n\0raw bytes", 18);
        const QString path = write_bytes(folder + QLatin1Char('/') + file_name, bytes);
        ScriptedHttpServer server([](const RecordedRequest&) { return scripted_reply(201, R"({"id":42})"); });
        LogLines log;

        QCOMPARE(id_of(upload_media(path, fake_site(server), log.sink())), 42);
        // The comparison covers the complete log, so an additional line would fail as well.
        QCOMPARE(log.all(), QStringList{QStringLiteral("✅ [WP] メディア登録完了 ID:42")});
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1u);
        QCOMPARE(requests[0].method, std::string("POST"));
        QCOMPARE(requests[0].path, std::string("/wp-json/wp/v2/media"));
        QCOMPARE(requests[0].header("Content-Type"), media_type);
        // The header carries the bare file name, without its folder and without quotes.
        QCOMPARE(requests[0].header("Content-Disposition"),
                 "attachment; filename=" + file_name.toStdString());
        // The zero byte and the line-break bytes must survive, which rules out text conversion and
        // multipart wrapping on the way.
        QCOMPARE(QByteArray::fromStdString(requests[0].body), bytes);
    }

    void upload_answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("expected");
        // Holds the beginning of the expected line. What follows the prefix, such as the text of a
        // parse error, is left open.
        QTest::addColumn<QString>("line");
        QTest::newRow("201") << 201 << R"({"id":42,"source_url":"x"})" << 42
                             << "✅ [WP] メディア登録完了 ID:42";
        // For media 201 alone means success, even when a 200 brings a usable ID. create_post is
        // more lenient and accepts both.
        QTest::newRow("200 is a failure")
            << 200 << R"({"id":42})" << -1 << R"(❌ [WP] メディア登録失敗: {"id":42})";
        QTest::newRow("500 with a body")
            << 500 << "Internal trouble" << -1 << "❌ [WP] メディア登録失敗: Internal trouble";
        // A 201 whose body yields no ID gets a different message from a refused upload: アップロード失敗
        // instead of メディア登録失敗.
        QTest::newRow("201 with HTML") << 201 << "<html>ok</html>" << -1 << "❌ [WP] アップロード失敗: ";
        QTest::newRow("201 without id")
            << 201 << R"({"source_url":"x"})" << -1 << "❌ [WP] アップロード失敗: ";
    }
    void upload_answers() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, expected);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString path = write_png(dir.filePath(QStringLiteral("a.png")));
        ScriptedHttpServer server(
            [&](const RecordedRequest&) { return scripted_reply(status, body.toStdString()); });
        LogLines log;
        QCOMPARE(id_of(upload_media(path, fake_site(server), log.sink())), expected);
        // One upload reports one line, whether it worked or not.
        QCOMPARE(log.all().size(), 1);
        QVERIFY2(log.all().first().startsWith(line), qPrintable(log.all().first()));
        verify_no_secret(log.all(), QStringLiteral("editor"), QString::fromLatin1(fake_password));
    }

    void upload_of_a_missing_file_sends_nothing() {
        ScriptedHttpServer server;
        LogLines log;
        QTemporaryDir dir;
        // The file is missing on this side, so the failure has to be noticed before anything is
        // sent; the request count below confirms that.
        QVERIFY(!upload_media(dir.filePath(QStringLiteral("gone.png")), fake_site(server), log.sink()));
        QCOMPARE(log.all().size(), 1);
        QVERIFY(log.all().first().startsWith(QStringLiteral("❌ [WP] アップロード失敗: ")));
        QCOMPARE(server.requests().size(), 0u);
    }

    void site_that_is_down() {
        // Nothing is started on this port, so the connection itself fails and there is no HTTP
        // status to judge.
        const WpSite site = wp_site(QStringLiteral("http://127.0.0.1:%1/").arg(free_local_port()),
                                    QStringLiteral("editor"), QString::fromLatin1(fake_password));
        QTemporaryDir dir;
        LogLines log;
        QVERIFY(!get_or_create_term(QStringLiteral("Foo"), QStringLiteral("tags"), site));
        QVERIFY(!find_media_by_name(QStringLiteral("logo.png"), site));
        QVERIFY(!upload_media(write_png(dir.filePath(QStringLiteral("a.png"))), site, log.sink()));
        // Three calls have failed by now, but only upload_media was given a sink, hence the single
        // line.
        QCOMPARE(log.all().size(), 1);
        QVERIFY(log.all().first().startsWith(QStringLiteral("❌ [WP] アップロード失敗: ")));
        const WpPostAnswer answer = create_post(site, {{"title", "t"}});
        // Without any answer completed is false and error holds the reason. An error status such
        // as 401 still counts as completed.
        QVERIFY(!answer.completed);
        QVERIFY(!answer.error.isEmpty());
        QVERIFY(!answer.error.contains(QString::fromLatin1(fake_password)));
    }

    // A certificate the client cannot trust ends the exchange in the TLS handshake: the request,
    // and the password in its header, never reach the server. One it can trust works.
    void tls_certificate_data() {
        // Two conditions must both hold for acceptance: the certificate leads to the trusted
        // authority, and it names the address that is contacted.
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("authority_trusted");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("self-signed") << "self-signed" << false << false;
        // Trusting the authority does not help a certificate that the authority did not sign.
        QTest::newRow("self-signed, the test authority trusted") << "self-signed" << true << false;
        QTest::newRow("unknown authority") << "signed" << false << false;
        QTest::newRow("trusted authority") << "signed" << true << true;
        QTest::newRow("trusted authority, another name") << "signed for blog.example" << true << false;
    }
    void tls_certificate() {
        QFETCH(QString, certificate);
        QFETCH(bool, authority_trusted);
        QFETCH(bool, accepted);
        TestCertificates certificates;
        // The prefix tells the kind of name in the certificate. An address has to be listed as IP,
        // since a client that connects to an address does not match it against DNS entries.
        const ScriptedHttpServer::Tls tls =
            certificate == QStringLiteral("self-signed")
                ? certificates.self_signed(QStringLiteral("IP:127.0.0.1"))
                : certificates.signed_by_authority(certificate == QStringLiteral("signed")
                                                       ? QStringLiteral("IP:127.0.0.1")
                                                       : QStringLiteral("DNS:blog.example"));
        ScriptedHttpServer server([](const RecordedRequest&) { return scripted_reply(201, R"({"id":5})"); },
                                  tls);
        QVERIFY(server.base_url().starts_with("https://"));
        if (authority_trusted)
            platform::trust_ca_file_for_tests(certificates.authority_file().toStdString());
        // A shared_ptr runs its deleter even when it holds null, which makes this a scope guard.
        // The trusted file is cleared however the test ends, also when a failing QCOMPARE returns
        // early; otherwise later rows would inherit the trust.
        const std::shared_ptr<void> distrust_at_exit(nullptr,
                                                     [](void*) { platform::trust_ca_file_for_tests({}); });

        const WpSite site = fake_site(server);
        const WpPostAnswer answer = create_post(site, {{"title", "t"}});
        QCOMPARE(answer.accepted(), accepted);
        if (accepted) {
            QCOMPARE(read_created_post_id(answer.body), std::optional<QString>(QStringLiteral("5")));
            QCOMPARE(server.requests().size(), 1u);
            // site.authorization is the complete header line, while the server returns just the
            // value, so the name is put back before comparing.
            QCOMPARE("Authorization: " + server.requests()[0].header("Authorization"), site.authorization);
        } else {
            QVERIFY(!answer.completed);
            // Asking for this word keeps an unrelated failure, such as a refused connection, from
            // passing as a rejected certificate.
            QVERIFY2(answer.error.contains(QStringLiteral("certificate")), qPrintable(answer.error));
            QCOMPARE(server.requests().size(), 0u);
        }
    }

    void media_search_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::string>("query");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("expected");
        // The order matters: "logo.final-1.png" comes before "logo.final.png", so the rows can
        // show which of two candidates is taken.
        const QString items = QStringLiteral(
            R"([{"id":1,"source_url":"/wp-content/uploads/other.png"},{"id":2,"source_url":"/wp-content/uploads/logo.final-1.png"},)"
            R"({"id":3,"source_url":"/wp-content/uploads/logo.final.png"}])");
        // Just the last suffix is cut off, leaving "logo.final". The stem need only occur
        // somewhere in source_url, so item 2 is returned although item 3 is the closer match.
        QTest::newRow("stem with a dot; first match wins")
            << "/home/me/logo.final.png" << std::string("search=logo.final") << items << 2;
        // Backslashes separate folders whatever system the test runs on, and the suffix plays no
        // part in the match: a .jpg path finds a .png.
        QTest::newRow("Windows path")
            << "C:\\img\\logo.final.jpg" << std::string("search=logo.final") << items << 2;
        // Without a real suffix the part after the last dot is still cut off, so "logo.final" is
        // searched as "logo".
        QTest::newRow("bare name without extension")
            << "logo.final" << std::string("search=logo") << items << 2;
        QTest::newRow("case-sensitive")
            << "Logo.final.png" << std::string("search=Logo.final") << items << -1;
        // The second element contains the stem, but the first is malformed and that spoils the
        // whole answer; it is not skipped.
        QTest::newRow("element without source_url")
            << "logo.final.png" << std::string("search=logo.final")
            << R"([{"id":1},{"id":2,"source_url":"logo.final"}])" << -1;
        QTest::newRow("error object") << "logo.png" << std::string("search=logo") << R"({"code":"x"})" << -1;
    }
    void media_search() {
        QFETCH(QString, path);
        QFETCH(std::string, query);
        QFETCH(QString, answer);
        QFETCH(int, expected);
        ScriptedHttpServer server(
            [&](const RecordedRequest&) { return scripted_reply(200, answer.toStdString()); });
        QCOMPARE(id_of(find_media_by_name(path, fake_site(server))), expected);
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1u);
        QCOMPARE(requests[0].path, std::string("/wp-json/wp/v2/media"));
        QCOMPARE(requests[0].query, query);
    }

    // Every address contains the empty text, so a search with an empty stem would pick an
    // arbitrary image. The function has to return before it sends anything.
    void media_search_with_an_empty_path_sends_nothing() {
        ScriptedHttpServer server;
        QVERIFY(!find_media_by_name(QString(), fake_site(server)));
        QCOMPARE(server.requests().size(), 0u);
    }

    void post_answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("201") << 201 << true;
        QTest::newRow("200") << 200 << true;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("401") << 401 << false;
    }
    void post_answers() {
        QFETCH(int, status);
        QFETCH(bool, accepted);
        ScriptedHttpServer server(
            [&](const RecordedRequest&) { return scripted_reply(status, R"({"id":77,"note":"本文"})"); });
        // ordered_json keeps the keys in the order written here, where plain Json would sort them.
        // The recorded body can thus be compared with post.dump() byte for byte.
        const nlohmann::ordered_json post = {{"title", "題名"}, {"content", "<p>x</p>"}, {"status", "draft"}};
        const WpPostAnswer answer = create_post(fake_site(server), post);
        // True for the 401 and 500 rows too: the exchange ended with an answer, and accepted() is
        // what judges the status.
        QVERIFY(answer.completed);
        QCOMPARE(answer.status, long(status));
        QCOMPARE(answer.accepted(), accepted);
        // The body is handed back for refused posts as well, with its UTF-8 text decoded, so a
        // caller can show what the site said.
        QCOMPARE(answer.body, QStringLiteral(R"({"id":77,"note":"本文"})"));
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1u);
        QCOMPARE(requests[0].path, std::string("/wp-json/wp/v2/posts"));
        QCOMPARE(requests[0].body, post.dump());
    }

    // --- Against the real WordPress --------------------------------------------------------

    void terms_on_the_real_site_data() {
        QTest::addColumn<QString>("taxonomy");
        QTest::addColumn<QString>("base");
        QTest::newRow("Japanese category") << QStringLiteral("categories") << QStringLiteral("旅行カテゴリ");
        QTest::newRow("Japanese tag") << QStringLiteral("tags") << QStringLiteral("温泉タグ");
        QTest::newRow("category with &") << QStringLiteral("categories") << QStringLiteral("R&D");
        QTest::newRow("tag with & + # and a space") << QStringLiteral("tags") << QStringLiteral("A&B + C#D");
    }
    void terms_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        QFETCH(QString, taxonomy);
        QFETCH(QString, base);
        // A fresh name lets the first call create the term even when earlier runs left theirs on
        // the site.
        const QString name = unique_name(base);
        const WpSite site = real_site(wordpress, wordpress.app_password);

        const std::optional<long long> created = get_or_create_term(name, taxonomy, site);
        QVERIFY(created && *created > 0);
        // Fetches the term by its ID through the fixture, so a fault in the client's own reading
        // cannot hide a wrong name.
        const Json term = wordpress.get(QStringLiteral("/wp/v2/%1/%2").arg(taxonomy).arg(*created));
        QVERIFY2(term.is_object(), term.dump().c_str());
        QCOMPARE(decode_html_entities(QString::fromStdString(term.at("name").get<std::string>())), name);

        // The same term the second time, not a second one. WordPress stores "&" as "&amp;", so its
        // search for "R&D" finds nothing; the refused creation names the term instead.
        QCOMPARE(get_or_create_term(name, taxonomy, site), created);
        // Equal IDs show that the client returned the old term; the count shows in addition that
        // no duplicate was left behind.
        QCOMPARE(terms_named(wordpress, taxonomy, name), 1);
    }

    void term_in_another_letter_case_data() {
        QTest::addColumn<QString>("taxonomy");
        QTest::newRow("categories") << QStringLiteral("categories");
        QTest::newRow("tags") << QStringLiteral("tags");
    }
    void term_in_another_letter_case() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        QFETCH(QString, taxonomy);
        const WpSite site = real_site(wordpress, wordpress.app_password);
        // The base needs capitals, otherwise toLower() below would give the same name and the test
        // would prove nothing.
        const QString name = unique_name(QStringLiteral("CaseTerm"));
        const std::optional<long long> existing = get_or_create_term(name, taxonomy, site);
        QVERIFY(existing && *existing > 0);

        // WordPress refuses a second term of that name in other letters; the post gets the one it has.
        QCOMPARE(get_or_create_term(name.toLower(), taxonomy, site), existing);
        // Ignoring letter case counts both spellings, so a second term in small letters would
        // raise this to 2.
        QCOMPARE(terms_named(wordpress, taxonomy, name.toLower(), Qt::CaseInsensitive), 1);
    }

    void png_upload_and_search_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        const WpSite site = real_site(wordpress, wordpress.app_password);
        QTemporaryDir dir;
        // WordPress adds a number to a file name that is already taken. A unique stem avoids that,
        // and source_url can be checked for the exact name.
        const QString stem = unique_name(QStringLiteral("thumb"));
        const QString path = write_png(dir.filePath(stem + QStringLiteral(".png")), QColor(10, 200, 30));
        LogLines log;

        const std::optional<long long> id = upload_media(path, site, log.sink());
        QVERIFY2(id && *id > 0, qPrintable(log.all().join(QLatin1Char('\n'))));
        QCOMPARE(log.all(), QStringList{QStringLiteral("✅ [WP] メディア登録完了 ID:%1").arg(*id)});

        const Json media = wordpress.get(QStringLiteral("/wp/v2/media/%1").arg(*id));
        QCOMPARE(media.at("mime_type").get<std::string>(), std::string("image/png"));
        const std::string source_url = media.at("source_url").get<std::string>();
        QVERIFY2(source_url.ends_with("/" + stem.toStdString() + ".png"), source_url.c_str());
        // Stored as sent: raw bytes, no multipart wrapping, no re-encoding.
        QCOMPARE(wordpress.download(source_url), read_bytes(path));

        // Neither path exists on disk and this one has another suffix as well: the search depends
        // on nothing but the stem.
        QCOMPARE(find_media_by_name(QStringLiteral("/elsewhere/%1.jpg").arg(stem), site), id);
        QCOMPARE(find_media_by_name(QStringLiteral("C:\\pics\\%1.png").arg(stem), site), id);
        QVERIFY(!find_media_by_name(unique_name(QStringLiteral("nothing-like-it")) + QStringLiteral(".png"),
                                    site));
    }

    void post_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        const WpSite site = real_site(wordpress, wordpress.app_password);
        // A category made for this post allows the stored list to be compared as a whole further
        // down.
        const std::optional<long long> category =
            get_or_create_term(unique_name(QStringLiteral("記事")), QStringLiteral("categories"), site);
        QVERIFY(category);
        const nlohmann::ordered_json post = {
            {"title", "テスト & 題名"},  {"content", "<p>本文です</p>"}, {"status", "draft"},
            {"categories", {*category}}, {"tags", Json::array()},        {"date", "2025-03-07T09:05:00"},
        };
        const WpPostAnswer answer = create_post(site, post);
        QVERIFY2(answer.accepted(), qPrintable(answer.body));
        // accepted() would also let a 200 pass; the real site answers a creation with 201.
        QCOMPARE(answer.status, 201L);
        const long long id = Json::parse(answer.body.toStdString()).at("id").get<long long>();

        // The edit context adds the raw fields. The rendered ones have been through WordPress's
        // filters and would not equal what was sent.
        const Json stored = wordpress.get(QStringLiteral("/wp/v2/posts/%1").arg(id), {{"context", "edit"}});
        QCOMPARE(stored.at("title").at("raw").get<std::string>(), std::string("テスト & 題名"));
        QCOMPARE(stored.at("content").at("raw").get<std::string>(), std::string("<p>本文です</p>"));
        QCOMPARE(stored.at("status").get<std::string>(), std::string("draft"));
        // The date was sent without a zone and is returned in the site's own time, so it must come
        // back unchanged.
        QCOMPARE(stored.at("date").get<std::string>(), std::string("2025-03-07T09:05:00"));
        QVERIFY2(stored.at("categories") == Json::array({*category}), stored.dump().c_str());
    }

    void title_search_answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        // The outcome is stored as an int, as the enum would otherwise have to be registered as a
        // metatype. id and post_status count just in the rows that expect "found".
        QTest::addColumn<int>("outcome");
        QTest::addColumn<long long>("id");
        QTest::addColumn<QString>("post_status");
        const int found = int(TitleSearch::Outcome::found);
        const int none = int(TitleSearch::Outcome::none);
        const int not_allowed = int(TitleSearch::Outcome::not_allowed);
        const int failed = int(TitleSearch::Outcome::failed);
        // The first title begins with the whole of the second, so a search by prefix or part would
        // stop at post 4 instead of going on to 7.
        const QByteArray two =
            R"([{"id":4,"status":"publish","title":{"raw":"箱根の温泉ガイド 2","rendered":"x"}},)"
            R"({"id":7,"status":"draft","title":{"raw":"箱根の温泉ガイド","rendered":"x"}}])";
        QTest::newRow("the second of two")
            << 200 << two << u"箱根の温泉ガイド"_s << found << 7LL << u"draft"_s;
        // The text occurs in both titles, but a title has to be equal in full.
        QTest::newRow("only a longer title") << 200 << two << u"温泉ガイド"_s << none << 0LL << QString();
        QTest::newRow("nothing found") << 200 << QByteArray("[]") << u"x"_s << none << 0LL << QString();
        // Both sides are decoded before they are compared. This row has the entity in the stored
        // title, the next one in the title asked for.
        QTest::newRow("raw title escaped, ours plain")
            << 200 << QByteArray(R"([{"id":9,"status":"future","title":{"raw":"R&amp;D と猫"}}])")
            << u"R&D と猫"_s << found << 9LL << u"future"_s;
        QTest::newRow("ours escaped, raw plain")
            << 200 << QByteArray(R"([{"id":9,"status":"pending","title":{"raw":"R&D と猫"}}])")
            << u"R&amp;D と猫"_s << found << 9LL << u"pending"_s;
        // Without a raw title the rendered one is used; &#038; is character 38, the ampersand.
        QTest::newRow("rendered only")
            << 200
            << QByteArray("[{\"id\":3,\"status\":\"publish\",\"title\":{\"rendered\":\"R&#038;D と猫\"}}]")
            << u"R&D と猫"_s << found << 3LL << u"publish"_s;
        QTest::newRow("letter case differs")
            << 200 << QByteArray(R"([{"id":3,"status":"publish","title":{"raw":"Onsen"}}])") << u"onsen"_s
            << none << 0LL << QString();
        // The code in the body tells that the account lacks the right, which makes this
        // not_allowed rather than a failure.
        QTest::newRow("context=edit refused")
            << 401
            << QByteArray(
                   R"({"code":"rest_forbidden_context","message":"Sorry, you are not allowed to edit posts in this post type.","data":{"status":401}})")
            << u"x"_s << not_allowed << 0LL << QString();
        // The HTTP status is 400 although it concerns permissions, so the decision has to rest on
        // the code.
        QTest::newRow("drafts refused")
            << 400
            << QByteArray(
                   R"({"code":"rest_forbidden_status","message":"Status is forbidden.","data":{"status":401}})")
            << u"x"_s << not_allowed << 0LL << QString();
        // The outer code says merely that some parameter was bad. The reason lies deeper, in
        // details.status.code, and has to be looked up there.
        QTest::newRow("status any refused as a parameter")
            << 400
            << QByteArray(
                   R"({"code":"rest_invalid_param","message":"Invalid parameter(s): status","data":{"status":400,)"
                   R"("params":{"status":"Status is forbidden."},"details":{"status":{"code":"rest_forbidden_status",)"
                   R"("message":"Status is forbidden.","data":{"status":403}}}}})")
            << u"x"_s << not_allowed << 0LL << QString();
        // The same outer code as in the row above, but the details concern per_page, so it counts
        // as a failure.
        QTest::newRow("another parameter refused")
            << 400
            << QByteArray(
                   R"({"code":"rest_invalid_param","message":"Invalid parameter(s): per_page","data":{"status":400,)"
                   R"("details":{"per_page":{"code":"rest_out_of_bounds"}}}})")
            << u"x"_s << failed << 0LL << QString();
        // A 401 is not enough for not_allowed. Here the login itself failed, which says nothing
        // about the account's rights.
        QTest::newRow("wrong password is no refusal of drafts")
            << 401
            << QByteArray(
                   R"({"code":"incorrect_password","message":"The provided password is an invalid application password."})")
            << u"x"_s << failed << 0LL << QString();
        QTest::newRow("not a list") << 200 << QByteArray(R"({"id":500})") << u"x"_s << failed << 0LL
                                    << QString();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << u"x"_s << failed << 0LL << QString();
        // The title matches, yet a post without an ID cannot be reported, so the answer fails
        // instead of passing as "none".
        QTest::newRow("an element without an id")
            << 200 << QByteArray(R"([{"title":{"raw":"x"}}])") << u"x"_s << failed << 0LL << QString();
    }
    void title_search_answers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(int, outcome);
        QFETCH(long long, id);
        QFETCH(QString, post_status);
        const TitleSearch search = read_title_search(status, body.toStdString(), title);
        QCOMPARE(int(search.outcome), outcome);
        QCOMPARE(search.post.has_value(), outcome == int(TitleSearch::Outcome::found));
        if (search.post) {
            QCOMPARE(search.post->id, id);
            QCOMPARE(search.post->status, post_status);
        }
        // An error text comes with "failed" and no other outcome; not_allowed leaves it empty too.
        QCOMPARE(search.error.isEmpty(), outcome != int(TitleSearch::Outcome::failed));
    }

    void title_search_text_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("search");
        QTest::newRow("plain") << u"箱根の温泉ガイド"_s << u"箱根の温泉ガイド"_s;
        // The entity is decoded first, giving "R&D", and then the ampersand becomes a space. In
        // the other order a stray "amp;" would stay in the search.
        QTest::newRow("entity and ampersand") << u"R&amp;D と猫"_s << u"R D と猫"_s;
        // WordPress reads quotes as marking a phrase and a hyphen before a word as excluding it.
        // Both are removed, the blanks left over are merged or trimmed, and the hyphen inside
        // "x-y" stays.
        QTest::newRow("quotes and a leading hyphen")
            << u"\"-5kg\" の -減量 と x-y"_s << u"5kg の 減量 と x-y"_s;
        QTest::newRow("tags' brackets") << u"a<b>c"_s << u"a b c"_s;
    }
    void title_search_text() {
        QFETCH(QString, title);
        QFETCH(QString, search);
        // The slot has the same name as the function it tests and hides it inside the class, hence
        // the leading "::".
        QCOMPARE(::title_search_text(title), search);
    }

    void title_search_request() {
        ScriptedHttpServer server([](const RecordedRequest&) { return scripted_reply(200, "[]"); });
        QCOMPARE(int(find_post_by_title(u"R&amp;D と猫"_s, fake_site(server)).outcome),
                 int(TitleSearch::Outcome::none));
        QCOMPARE(server.requests().size(), 1u);
        const RecordedRequest request = server.requests()[0];
        QCOMPARE(request.method, std::string("GET"));
        QCOMPARE(request.path, std::string("/wp-json/wp/v2/posts"));
        // The title was cleaned to "R D と猫" before it was encoded. status=any takes in drafts and
        // scheduled posts, context=edit brings the raw titles, and _fields keeps the answer to the
        // three members that are read.
        QCOMPARE(request.query, std::string("search=R%20D%20%E3%81%A8%E7%8C%AB&status=any&context=edit"
                                            "&orderby=relevance&per_page=100&_fields=id%2Ctitle%2Cstatus"));
        QVERIFY(request.header("Authorization").starts_with("Basic "));
    }

    // The site's own answers: a draft, a scheduled post and an escaped title are found in any
    // status; an account that may not read drafts is told apart.
    void title_search_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        const WpSite site = real_site(wordpress, wordpress.app_password);
        const QString draft_title = unique_name(u"下書きの題"_s);
        const QString future_title = unique_name(u"R&D と猫"_s);
        const Json draft =
            wordpress.post(u"/wp/v2/posts"_s, {{"title", draft_title.toStdString()}, {"status", "draft"}});
        // The date must lie ahead: WordPress publishes a post at once when it is sent as "future"
        // with a date already past.
        const Json future = wordpress.post(
            u"/wp/v2/posts"_s,
            {{"title", future_title.toStdString()}, {"status", "future"}, {"date", "2099-01-02T03:04:00"}});
        QVERIFY2(draft.contains("id") && future.contains("id"), (draft.dump() + future.dump()).c_str());

        TitleSearch search = find_post_by_title(draft_title, site);
        QCOMPARE(int(search.outcome), int(TitleSearch::Outcome::found));
        // Reading search.post is allowed here because the QCOMPARE above leaves the test unless a
        // post was found.
        QCOMPARE(search.post->id, draft.at("id").get<long long>());
        QCOMPARE(search.post->status, u"draft"_s);

        // replace() changes the string in place, so it works on a copy.
        QString escaped = future_title;
        search = find_post_by_title(escaped.replace(u"&"_s, u"&amp;"_s), site);
        QCOMPARE(int(search.outcome), int(TitleSearch::Outcome::found));
        QCOMPARE(search.post->id, future.at("id").get<long long>());
        QCOMPARE(search.post->status, u"future"_s);

        QCOMPARE(int(find_post_by_title(unique_name(u"まだない題"_s), site).outcome),
                 int(TitleSearch::Outcome::none));
        // A title that only begins the stored one is not the same title.
        QCOMPARE(int(find_post_by_title(draft_title.chopped(1), site).outcome),
                 int(TitleSearch::Outcome::none));

        // A subscriber may not edit posts. The draft does exist, so answering "none" would mislead
        // a caller that is looking for duplicates.
        const std::optional<TestWordPress> subscriber = wordpress.new_account("subscriber");
        QVERIFY(subscriber);
        search = find_post_by_title(draft_title, real_site(*subscriber, subscriber->app_password));
        QCOMPARE(int(search.outcome), int(TitleSearch::Outcome::not_allowed));
    }

    void wrong_application_password() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        const QString wrong = QStringLiteral("wrong pass word 1234");
        const WpSite site = real_site(wordpress, wrong);
        QTemporaryDir dir;
        LogLines log;

        // The term call has no sink and reports its failure through the empty result alone.
        QVERIFY(!get_or_create_term(unique_name(QStringLiteral("never")), QStringLiteral("tags"), site));
        QVERIFY(!upload_media(write_png(dir.filePath(QStringLiteral("a.png"))), site, log.sink()));
        QCOMPARE(log.all().size(), 1);
        // The site did answer, so this is the message for a refused upload, not the one used when
        // no answer arrives.
        QVERIFY2(log.all().first().startsWith(QStringLiteral("❌ [WP] メディア登録失敗: ")),
                 qPrintable(log.all().first()));
        const WpPostAnswer answer =
            create_post(site, {{"title", "x"}, {"content", "y"}, {"status", "draft"}});
        QVERIFY(answer.completed);
        QCOMPARE(answer.status, 401L);
        QVERIFY(!answer.accepted());
        // The answer's body is checked together with the log lines. It is appended to the copy
        // that all() returns, so the log itself stays as it was.
        verify_no_secret(log.all() << answer.body, wordpress.user, wrong);
    }
};

// The class is declared in a .cpp file, so the output of moc has to be included below it; without
// that the meta-object code for Q_OBJECT would be missing at link time.
QTEST_MAIN(TestWpRestClient)
#include "tst_wp_rest_client.moc"
