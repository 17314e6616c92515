/*
 * Checks the advice that wp_failure_hint gives for a failed WordPress answer, chosen from the
 * status, the body and the address of the API. One test calls it directly with prepared answers.
 * The other posts an article to a test WordPress that refuses it, then reads the log to see that
 * the right hint stands once, straight after the first failure. Both recognise a hint by the same
 * phrases, so a change of wording in a hint may need a change here.
 */
#include "support/file_helpers.h"
#include "support/posting_run_fixture.h"

#include "platform/http_client.h"
#include "wordpress/failure_hints.h"

#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A phrase only the hint of that cause holds; empty: no hint.
const QString password_hint = u"が違うか、取り消されています"_s;
const QString not_logged_in_hint = u"ログインを認めませんでした"_s;
// Expected for two causes: application passwords being disabled, and a request without a login
// sent over plain HTTP to another machine.
const QString https_hint = u"HTTPS ではありません"_s;
const QString user_name_hint = u"このユーザー名は"_s;
const QString role_hint = u"権限グループでは作成できません"_s;
const QString no_route_hint = u"この機能がありません"_s;
const QString not_found_hint = u"が見つかりません (404)"_s;

// Builds an error body in the form of WordPress's REST API; "incorrect_password" and 401 give
// {"code":"incorrect_password","message":"...","data":{"status":401}}. The code is put in
// unescaped, so it must hold no quote or backslash.
std::string wordpress_error(const char* code, int status) {
    return std::string(R"({"code":")") + code + R"(","message":"...","data":{"status":)" +
           std::to_string(status) + "}}";
}

// HTML and not JSON, so it carries no WordPress error code; that sets it apart from a
// rest_no_route answer with the same status.
const std::string apache_404 =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n"
    "<title>404 Not Found</title>\n</head><body>\n<h1>Not Found</h1>\n</body></html>\n";

// The mark must be at the very start, so a log line has to lose its time stamp first, as
// first_lines sees to.
bool is_hint(const QString& message) {
    return message.startsWith(u"💡 [WP] "_s);
}

// Each message's first line: a message quoting an answer spans several lines of the log.
QStringList first_lines(PostingRunFixture& f) {
    // Matches a stamp such as "[12:34:56] ". Lines that continue a message have none and are
    // dropped.
    static const QRegularExpression stamp(u"^\\[\\d\\d:\\d\\d:\\d\\d\\] "_s);
    QStringList lines;
    for (const QString& line : f.log_lines()) {
        // The notice that the credential store cannot be used is left out as well, so it is never
        // taken for the line before the hint.
        if (stamp.match(line).hasMatch() && !line.contains(u"資格情報ストアを利用できません"_s))
            lines << QString(line).remove(stamp);
    }
    return lines;
}

} // namespace

class TestFailureHints : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hint_from_the_answer_data() {
        QTest::addColumn<long>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("api_root");
        QTest::addColumn<QString>("hint");
        const QString https = u"https://blog.example.com/wp-json"_s;
        const QString local = u"http://127.0.0.1:8080/wp-json"_s;
        const QString remote_http = u"http://blog.example.com/wp-json"_s;
        // The status is a long because a cell must have exactly its column's type; an int streamed
        // into the row would stop the test. An empty hint means that none is expected.
        const auto row = [](const char* name, long status, const std::string& body, const QString& root,
                            const QString& hint) {
            QTest::newRow(name) << status << QByteArray::fromStdString(body) << root << hint;
        };
        // Newer WordPress names a wrong password; 6.1 answers it as a request without a login.
        row("401 incorrect_password", 401, wordpress_error("incorrect_password", 401), https, password_hint);
        row("401 invalid_username", 401, wordpress_error("invalid_username", 401), https, user_name_hint);
        row("401 invalid_email", 401, wordpress_error("invalid_email", 401), https, user_name_hint);
        row("401 application_passwords_disabled", 401, wordpress_error("application_passwords_disabled", 401),
            https, https_hint);
        row("401 rest_cannot_create over https", 401, wordpress_error("rest_cannot_create", 401), https,
            not_logged_in_hint);
        row("401 rest_not_logged_in on this machine", 401, wordpress_error("rest_not_logged_in", 401), local,
            not_logged_in_hint);
        row("401 rest_cannot_create over plain http elsewhere", 401,
            wordpress_error("rest_cannot_create", 401), remote_http, https_hint);
        // The status decides here: with 401 this code means that no login was accepted, with 403
        // that the user's role may not create posts.
        row("403 rest_cannot_create", 403, wordpress_error("rest_cannot_create", 403), https, role_hint);
        // The code outweighs the status: 403 gives the same hint as 401 did above.
        row("403 incorrect_password", 403, wordpress_error("incorrect_password", 403), https, password_hint);
        // Pages of the web server in front of WordPress: its own password, a firewall.
        row("401 server page", 401, "<html><body>401 Authorization Required</body></html>", https, {});
        row("403 server page", 403, "<html><body>Forbidden</body></html>", https, {});
        row("404 server page", 404, apache_404, https, not_found_hint);
        // An empty body counts like the web server's own page: nothing in it shows that WordPress
        // answered.
        row("404 empty", 404, "", https, not_found_hint);
        row("404 rest_no_route", 404, wordpress_error("rest_no_route", 404), https, no_route_hint);
        // This code shows that WordPress itself answered, so the advice about an address not found
        // would mislead.
        row("404 another WordPress error", 404, wordpress_error("rest_post_invalid_id", 404), https, {});
        row("500", 500, wordpress_error("db_insert_error", 500), https, {});
        row("400 invalid param", 400, wordpress_error("rest_invalid_param", 400), https, {});
    }
    void hint_from_the_answer() {
        QFETCH(long, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, api_root);
        QFETCH(QString, hint);
        const std::optional<QString> shown = wp_failure_hint(status, body.toStdString(), api_root);
        if (hint.isEmpty()) {
            // On failure the unexpected hint itself is printed.
            QVERIFY2(!shown, qPrintable(shown.value_or(QString())));
            return;
        }
        QVERIFY(shown);
        QVERIFY2(shown->contains(hint), qPrintable(*shown));
        QVERIFY(is_hint(*shown));
        if (hint == not_found_hint) {
            // The address tried, and the ?rest_route= form only as advice.
            QVERIFY2(shown->contains(api_root + u"/ "_s), qPrintable(*shown));
            QVERIFY2(shown->contains(u"https://blog.example.com/?rest_route=/"_s), qPrintable(*shown));
        }
    }

    // The real WordPress refuses a wrong password (401), a subscriber (403) and, with pretty
    // permalinks off, every /wp-json/ address (404). The hint follows the first failure line of
    // the run (a refused term has none of its own: it follows the meta line) and is shown once.
    void refusals_on_the_real_site_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("first_refused");
        QTest::addColumn<QString>("hint");
        // Three accounts by three first refusals make nine rows. The hint depends on the account
        // alone, whichever request is refused first.
        for (const auto& [account, hint] :
             {std::pair{u"wrong password"_s, not_logged_in_hint}, std::pair{u"subscriber"_s, role_hint},
              std::pair{u"pretty links off"_s, not_found_hint}}) {
            for (const QString& first : {u"term"_s, u"upload"_s, u"post"_s})
                QTest::addRow("%s, %s", qPrintable(account), qPrintable(first)) << account << first << hint;
        }
    }
    void refusals_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        if (wordpress.subscriber_user.isEmpty() || wordpress.plain_url.isEmpty())
            QSKIP("this test WordPress has no subscriber or plain-links address; start it anew");
        QFETCH(QString, account);
        QFETCH(QString, first_refused);
        QFETCH(QString, hint);
        PostingRunFixture f;
        // The password has the shape of a WordPress application password, six groups of four, but
        // is not the one set up for this user.
        if (account == u"wrong password"_s)
            f.use_site(wordpress.url, wordpress.user, u"abcd efgh ijkl mnop qrst uvwx"_s);
        else if (account == u"subscriber"_s)
            f.use_site(wordpress.url, wordpress.subscriber_user, wordpress.subscriber_password);
        else
            f.use_site(wordpress.plain_url, wordpress.user, wordpress.app_password);
        // Only these rows write a table with names for article 5, so only here does the run have
        // terms to ask for before anything else.
        if (first_refused == u"term"_s)
            f.write_table({{u"5"_s, unique_name(u"風景"_s), u"湖"_s, unique_name(u"朝"_s)}});
        f.write_article(u"articles_5.txt"_s, "湖の朝\n<p>本文</p>");
        PostingChoices choices = PostingRunFixture::choices(u"articles_5.txt"_s);
        // The term rows get a picture too, so several requests of one run can be refused and the
        // hint must still come only once.
        if (first_refused != u"post"_s) {
            QImage picture(64, 36, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            choices.img_mode = ImageMode::chosen_file;
            choices.sel_path = write_bytes(f.path(u"chosen.png"_s), encoded_image(picture, "PNG"));
        }
        const PostResult result = f.post(choices);

        const QStringList messages = first_lines(f);
        const QString log = f.messages().join(u'\n');
        QVERIFY2(f.posted_ids().isEmpty(), qPrintable(log));
        QCOMPARE(result.outcome, PostResult::Outcome::failed);
        QCOMPARE(std::count_if(messages.begin(), messages.end(), is_hint), 1);
        // The count just checked ends the test unless there is exactly one hint, so this index is
        // valid.
        const qsizetype at = std::find_if(messages.begin(), messages.end(), is_hint) - messages.begin();
        QVERIFY2(messages[at].contains(hint), qPrintable(log));
        // value() gives an empty string for an index outside the list, so a hint on the very first
        // line fails the checks below instead of reading before the list.
        const QString before = messages.value(at - 1);
        if (first_refused == u"term"_s)
            QCOMPARE(before, u"🏷 [WP] メタ情報取得中..."_s);
        else if (first_refused == u"upload"_s)
            QVERIFY2(before.startsWith(u"❌ [WP] メディア登録失敗: "_s), qPrintable(log));
        else
            QVERIFY2(before.startsWith(u"❌ 投稿失敗: "_s), qPrintable(log));
        // Every Part's line stays as it was: the post's failure line is there whatever came first.
        QVERIFY2(std::any_of(messages.begin(), messages.end(),
                             [](const QString& m) { return m.startsWith(u"❌ 投稿失敗: "_s); }),
                 qPrintable(log));

        if (account == u"pretty links off"_s) {
            // What the hint suggests works on that site.
            platform::HttpRequest request;
            // The query form reaches the API's index without pretty permalinks. Status 200 here,
            // against the 404 for /wp-json/ in the run above, shows that the advice works, and the
            // hint must name this very address.
            request.url = (wordpress.plain_url + u"/?rest_route=/"_s).toStdString();
            const platform::HttpResponse index = platform::http_send(request);
            QCOMPARE(index.status, 200L);
            QVERIFY(messages[at].contains(wordpress.plain_url + u"/?rest_route=/"_s));
        }
    }
};

QTEST_MAIN(TestFailureHints)
#include "tst_failure_hints.moc"
