/*
 * Posts one article at a time through PostingRunFixture and checks each run from outside: the
 * PostResult it returns, the lines it logged, the LAST_POSTED_ID it left and the requests that
 * reached the site. The site is either a scripted local server that records what it gets, or a
 * real test WordPress whose posts, terms and media are read back over REST. Most tests follow one
 * order: point the fixture at a site, write the keyword table and the article, adjust the
 * PostingChoices, call post, then compare. Tests with generated pictures add AiFakes for the
 * language model and SwarmUI. Tests of the duplicate check pass a decision callback that notes
 * what it was asked.
 */
#include "fakes/recording_listener.h"
#include "fakes/scripted_http_server.h"
#include "support/ai_fakes.h"
#include "support/file_helpers.h"
#include "support/outside_programs.h"
#include "support/posting_run_fixture.h"

#include "imaging/title_overlay.h"
#include "platform/clock.h"
#include "wordpress/wp_rest_client.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <condition_variable>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::json;
using Outcome = PostResult::Outcome;

// Holds spaces, as WordPress application passwords do. The same constant is used to sign in and,
// in base64 after "editor:", to look for a leaked header, so the two uses cannot drift apart.
constexpr auto fake_password = "fake app pass 1234";

// A WordPress in the manner of the real one for terms and media: searches find nothing, creations
// get rising IDs, media searches answer `media`, and posts get `post_reply`.
struct FakeSite {
    // The responder captures `this` and both replies by value, so the arguments need not outlive
    // the constructor. Because it holds `this`, a FakeSite has to stay where it was built.
    explicit FakeSite(ScriptedReply post_reply = scripted_reply(201, R"({"id":500})"),
                      std::string media = "[]")
        : server([this, post_reply, media](const RecordedRequest& request) {
              // Matched on the path alone, so a GET that searches for posts gets post_reply too.
              // duplicate_check_that_cannot_be_made relies on this to answer a search with an
              // object where a list belongs; a test that needs a proper search result sets a
              // responder of its own.
              if (request.path == "/wp-json/wp/v2/posts")
                  return post_reply;
              // An upload is answered with ID 77, the number ai_keyword later expects as the
              // post's featured_media.
              if (request.path == "/wp-json/wp/v2/media")
                  return scripted_reply(request.method == "GET" ? 200 : 201,
                                        request.method == "GET" ? media : R"({"id":77})");
              // An empty list for a term search makes the run create the term, which is why
              // created() shows the names a run wanted.
              if (request.method == "GET")
                  return scripted_reply(200, "[]");
              // Incremented before use and shared by all term kinds: the first term gets 101, and
              // after four categories (101 to 104) the first tag gets 105.
              return scripted_reply(201, "{\"id\":" + std::to_string(++next_id) + "}");
          }) {}

    QString url() const { return QString::fromStdString(server.base_url()); }
    std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const {
        return server.requests_to(method, path);
    }
    // Names sent in creation requests to /wp/v2/{taxonomy}, in order.
    QStringList created(const std::string& taxonomy) const {
        QStringList names;
        // at("name") throws when a creation request carries no name, so a malformed request fails
        // the test instead of being left out of the list.
        for (const RecordedRequest& request : requests("POST", "/wp-json/wp/v2/" + taxonomy))
            names << QString::fromStdString(Json::parse(request.body).at("name").get<std::string>());
        return names;
    }

    // Declared before the server, so it is ready before the first request can arrive and is
    // destroyed only after the server has gone.
    std::atomic<int> next_id{100};
    ScriptedHttpServer server;
};

// A site whose post creations wait until the test lets them go; searches find nothing, and every
// other request succeeds.
struct HeldSite {
    // Keeps a posting run in the middle of its post request for as long as a test needs. The test
    // watches `held` to learn that a request has arrived, and calls let_go() to have it answered.
    HeldSite()
        : server([this](const RecordedRequest& request) {
              // Only post creations are held. Searches, terms and uploads are answered at once, so
              // a run reaches its post request without help from the test.
              if (request.method != "POST" || request.path != "/wp-json/wp/v2/posts")
                  return scripted_reply(request.method == "GET" ? 200 : 201,
                                        request.method == "GET" ? "[]" : R"({"id":9})");
              // The ID is fixed on arrival, before the wait, so IDs follow the order in which the
              // posts came in: 501 for the first, 502 for the second.
              const int id = 500 + ++held;
              std::unique_lock lock(mutex);
              // wait_for gives up the lock while it sleeps, so let_go() can take it. The predicate
              // guards against stray wake-ups and lets a post that arrives after the release pass
              // at once. The 30 seconds bound a test that never lets go: the answer is then sent
              // all the same.
              released.wait_for(lock, std::chrono::seconds(30), [this] { return release; });
              return scripted_reply(201, "{\"id\":" + std::to_string(id) + "}");
          }) {}
    // Also when the test fails part-way.
    ~HeldSite() { let_go(); }

    QString url() const { return QString::fromStdString(server.base_url()); }
    // The flag is set under the mutex so that a responder which has just found it false, and is
    // about to sleep, cannot miss the notification. A second call, as from the destructor after
    // the test's own, changes nothing.
    void let_go() {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
    }

    std::mutex mutex;
    std::condition_variable released;
    // Guarded by `mutex`. It goes to true once and is not set back, so posts made after let_go()
    // are no longer held.
    bool release = false;
    // Atomic because it is counted up outside the mutex while the test polls it from its own
    // thread.
    std::atomic<int> held{0};
    ScriptedHttpServer server; // goes first, once its held answers have been let go
};

// A site that answers the search for a title with `found` and creates everything else.
ScriptedHttpServer::Responder finding(std::string found) {
    // `found` is copied into the responder, which is called long after this function's parameter
    // is gone.
    return [found](const RecordedRequest& request) {
        // Method and path are both tested: a creation goes to the same path as the search and has
        // to fall through to the 201 below.
        if (request.method == "GET" && request.path == "/wp-json/wp/v2/posts")
            return scripted_reply(200, found);
        return scripted_reply(request.method == "GET" ? 200 : 201,
                              request.method == "GET" ? "[]" : R"({"id":9})");
    };
}

// One flat colour at a fixed size, so two calls with the same arguments give the same bytes.
// image_modes_on_the_real_site uses this to show that a chosen file was left alone, by encoding
// the picture a second time.
QByteArray image_bytes(const char* format, QColor color = QColor(30, 60, 90)) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    return encoded_image(image, format);
}

QString only_thumbnail(const PostingRunFixture& f) {
    // Two thumbnails give the same empty result as none, so a caller that needs a file also finds
    // out when a run has left more than one.
    const QStringList files = QDir(image_folder(f.dir.path())).entryList({u"th_*.png"_s});
    return files.size() == 1 ? image_folder(f.dir.path()) + QLatin1Char('/') + files[0] : QString();
}

// The chosen image as the run copies it, as PNG, with `title` drawn over it once.
QByteArray titled_copy(PostingRunFixture& f, const QString& chosen, const QString& title) {
    // The folder is deleted on return, so the bytes are read out before the function ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.png"));
    // The picture is decoded and encoded again, not copied as a file, because callers compare
    // whole files: a byte-for-byte match needs the same PNG encoding as the run's own copy.
    write_bytes(path, encoded_image(QImage(chosen), "PNG"));
    // Uses the fixture's store, so the colours and other overlay settings are those the run will
    // use; set them before calling this. QVERIFY cannot be used here, as it leaves the function
    // with a bare return, so a failure stops the program through qFatal.
    if (!draw_title_on_image(
            f.store(), [](const QString&) {}, path, title))
        qFatal("cannot draw the title");
    return read_bytes(path);
}

// Turns the term IDs of a post into names, with one request for each ID. The result is sorted,
// since the order of IDs in a post says nothing about names; compare it with a sorted list.
QStringList names_of(const TestWordPress& wordpress, const QString& taxonomy, const Json& ids) {
    QStringList names;
    for (const Json& id : ids) {
        const Json term =
            wordpress.get(QStringLiteral("/wp/v2/%1/%2").arg(taxonomy).arg(id.get<long long>()));
        // WordPress returns term names escaped, "R&amp;D" for "R&D", while the tests compare with
        // the plain text they wrote in the table.
        names << decode_html_entities(QString::fromStdString(term.at("name").get<std::string>()));
    }
    names.sort();
    return names;
}

// The literals are read as UTF-8, which the Japanese names and log lines need.
QStringList strings(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// The IDs of the site's posts in any status whose raw title is `title`.
QList<long long> posts_titled(const TestWordPress& wordpress, const QString& title) {
    // The search only narrows the list, since WordPress also returns posts that merely contain the
    // words; the loop below picks the exact matches. "any" brings in drafts and scheduled posts,
    // and the raw title is sent only in the "edit" context. At most 100 hits are looked at.
    const Json posts =
        wordpress.get(QStringLiteral("/wp/v2/posts"), {{"search", title_search_text(title).toStdString()},
                                                       {"status", "any"},
                                                       {"context", "edit"},
                                                       {"per_page", "100"}});
    QList<long long> ids;
    for (const Json& post : posts) {
        // Both sides are decoded, so a post saved as "R&amp;D" and one saved as "R&D" count as the
        // same title.
        if (decode_html_entities(QString::fromStdString(post.at("title").at("raw").get<std::string>())) ==
            decode_html_entities(title))
            ids << post.at("id").get<long long>();
    }
    return ids;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// What a duplicate decision was asked, and how often.
struct AskedAbout {
    // Zero means the decision was never called, which several tests check. The two fields below
    // keep the latest question only.
    int count = 0;
    ExistingPost existing;
    QString title;
};

// Says `answer` to every post the site already has, and notes what it was asked.
DuplicateDecision answering(bool answer, AskedAbout& asked) {
    // `answer` is copied, but `asked` is held by reference and has to live until the last run
    // given this decision has ended.
    return [answer, &asked](const ExistingPost& existing, const QString& title) {
        ++asked.count;
        asked.existing = existing;
        asked.title = title;
        return answer;
    };
}

} // namespace

// Each private slot is a test, and a slot named like it with "_data" added supplies its rows,
// which the test reads with QFETCH. Tests build their own fixture and site, so they share no state
// and can be run singly. Those on the real site share that site's content, which is why their
// titles and categories go through unique_name.
class TestPostingRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- The post request's body, recorded by a fake site ------------------------------------

    void post_body_fields_and_order() {
        // The library holds "logo-1.png" while the setting names "logo.png". The run has to accept
        // the numbered name as the default thumbnail and take its ID, 12.
        FakeSite site(scripted_reply(201, R"({"id":500})"), R"([{"id":12,"source_url":"/up/logo-1.png"}])");
        PostingRunFixture f;
        f.use_site(site.url(), QStringLiteral("editor"), QString::fromLatin1(fake_password));
        f.store().set("DEFAULT_THUMBNAIL", "C:\\thumbs\\logo.png");
        // The category column mixes the separators a user may type: two spaces, a full-width space
        // and a comma. It has to give four names and no empty one. The tag column repeats a name,
        // and both copies are kept.
        f.write_table({{u"4"_s, u"旅行  温泉\u3000グルメ,宿"_s, u"箱根・温泉"_s, u"箱根 箱根"_s}});
        // The heading has spaces around it and a tag inside, and blank lines follow the body. The
        // title has to come out as plain text and the content as the paragraph alone.
        f.write_article(QStringLiteral("articles_4.txt"), "  <h1>箱根の<b>温泉</b></h1>  \n<p>本文</p>\n\n");

        const PostResult result =
            f.post(PostingRunFixture::choices(QStringLiteral("articles_4.txt"), PostStatus::future));

        QCOMPARE(result.outcome, Outcome::posted);
        QCOMPARE(result.title, u"箱根の温泉"_s);
        QCOMPARE(result.post_id, u"500"_s);
        QCOMPARE(site.created("categories"), (strings({"旅行", "温泉", "グルメ", "宿"})));
        QCOMPARE(site.created("tags"), (strings({"箱根", "箱根"})));
        // Every category before the first tag.
        const auto requests = site.server.requests();
        // Everything from the first tag request on must be free of category requests. With no tag
        // request at all this would hold for nothing; the check of created("tags") above rules
        // that out.
        const auto first_tag = std::find_if(requests.begin(), requests.end(), [](const RecordedRequest& r) {
            return r.path.ends_with("/tags");
        });
        QVERIFY(std::none_of(first_tag, requests.end(),
                             [](const RecordedRequest& r) { return r.path.ends_with("/categories"); }));

        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 1u);
        // The plain Json type sorts keys by name. ordered_json keeps them as they were sent, and
        // without it the order check below would test nothing.
        const nlohmann::ordered_json body = nlohmann::ordered_json::parse(posts[0].body);
        std::vector<std::string> keys;
        for (const auto& item : body.items())
            keys.push_back(item.key());
        // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the commas inside would split the macro's arguments.
        QCOMPARE(keys, (std::vector<std::string>{"title", "content", "status", "categories", "tags", "date",
                                                 "featured_media"}));
        QCOMPARE(body["title"].get<std::string>(), std::string("箱根の温泉"));
        QCOMPARE(body["content"].get<std::string>(), std::string("<p>本文</p>"));
        QCOMPARE(body["status"].get<std::string>(), std::string("future"));
        // The IDs stand in the order the terms were created. The repeated tag was created twice by
        // this site, so it has two IDs, 105 and 106.
        QVERIFY(body["categories"] == Json({101, 102, 103, 104}));
        QVERIFY(body["tags"] == Json({105, 106}));
        QCOMPARE(body["date"].get<std::string>(), std::string("2025-03-07T09:05:00"));
        QCOMPARE(body["featured_media"].get<long long>(), 12LL);
        // The Windows path in the setting is cut down to the file's name without folder or
        // extension before the search.
        QCOMPARE(site.requests("GET", "/wp-json/wp/v2/media")[0].query, std::string("search=logo"));
        // This is the article's ID, taken from "articles_4.txt", not the post's ID 500. The next
        // article is offered from it.
        QCOMPARE(f.store().text("LAST_POSTED_ID"), QStringLiteral("4"));
        // The whole log is compared, so a line added anywhere in a normal run shows up here.
        // Finding the default thumbnail writes no line.
        QCOMPARE(f.messages(), (strings({
                                   "🚀 投稿プロセスを開始しました: articles_4.txt",
                                   "🏷 [WP] メタ情報取得中...",
                                   "🌐 WordPressに記事を送信中...",
                                   "✅ 投稿成功! ID: 500",
                               })));
    }

    // The status as the dialog hands it over: one of its three, or what a settings file edited by
    // hand holds, sent as it is.
    void status_goes_out_as_chosen_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("publish") << u"publish"_s;
        QTest::newRow("draft") << u"draft"_s;
        QTest::newRow("future") << u"future"_s;
        // PostStatus has to carry a text it does not know through to the request unchanged, with
        // no fallback to one of its three.
        QTest::newRow("none of the three") << u"pending"_s;
    }
    void status_goes_out_as_chosen() {
        QFETCH(QString, stored);
        FakeSite site;
        PostingRunFixture f;
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        f.write_article(u"memo.txt"_s, "T\nbody");
        QCOMPARE(f.post(PostingRunFixture::choices(u"memo.txt"_s, PostStatus::from_text(stored))).outcome,
                 Outcome::posted);
        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 1u);
        QCOMPARE(QString::fromStdString(Json::parse(posts[0].body).at("status").get<std::string>()), stored);
    }

    void no_featured_media_without_a_thumbnail_data() {
        QTest::addColumn<QString>("mode"); // as stored
        QTest::addColumn<QString>("default_thumbnail");
        // Zero where the run has to settle the matter without asking the site, and one only where
        // a default thumbnail is named but the library does not have it.
        QTest::addColumn<std::size_t>("media_searches");
        QTest::newRow("default, empty setting: no search") << "default"
                                                           << "" << std::size_t(0);
        QTest::newRow("default, no such media") << "default"
                                                << "missing.png" << std::size_t(1);
        // The select rows store a default thumbnail as well, to show that a missing choice does
        // not fall back on it: no search may be made.
        QTest::newRow("select, empty path") << "select"
                                            << "logo.png" << std::size_t(0);
        QTest::newRow("select, path names nothing") << "select"
                                                    << "logo.png" << std::size_t(0);
        QTest::newRow("unknown mode") << "remote"
                                      << "logo.png" << std::size_t(0);
    }
    void no_featured_media_without_a_thumbnail() {
        QFETCH(QString, mode);
        QFETCH(QString, default_thumbnail);
        QFETCH(std::size_t, media_searches);
        FakeSite site;
        PostingRunFixture f;
        f.use_site(site.url(), QStringLiteral("editor"), QString::fromLatin1(fake_password));
        f.store().set("DEFAULT_THUMBNAIL", default_thumbnail.toStdString());
        f.write_article(QStringLiteral("memo.txt"), "Title only");
        PostingChoices choices = PostingRunFixture::choices(QStringLiteral("memo.txt"), PostStatus::draft,
                                                            image_mode_from_text(mode));
        // A chosen path that names nothing only costs the post its picture. A file that is there
        // but is no image ends the run instead, as run_ends_early shows.
        if (QTest::currentDataTag() == QByteArray("select, path names nothing"))
            choices.sel_path = f.path(QStringLiteral("nothing-here.png"));
        QCOMPARE(f.post(choices).outcome, Outcome::posted);

        QCOMPARE(site.requests("GET", "/wp-json/wp/v2/media").size(), media_searches);
        QCOMPARE(site.requests("POST", "/wp-json/wp/v2/media").size(), 0u);
        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 1u);
        const Json body = Json::parse(posts[0].body);
        // The key has to be absent altogether; an empty or zero value would be a different
        // request.
        QVERIFY(!body.contains("featured_media"));
        // One line of text is title and body alike; the name carries no ID, so no terms.
        QCOMPARE(body["title"].get<std::string>(), std::string("Title only"));
        QCOMPARE(body["content"].get<std::string>(), std::string("Title only"));
        QVERIFY(body["categories"] == Json::array());
        // The post succeeded, but "memo.txt" carries no article ID, so there is none to remember.
        QCOMPARE(f.store().text("LAST_POSTED_ID"), QStringLiteral("なし"));
        // No line may mention a picture (画像): going without one is not reported in these cases.
        for (const QString& message : f.messages())
            QVERIFY2(!message.contains(QStringLiteral("画像")), qPrintable(message));
    }

    void keyword_table_location_data() {
        // An absent key and a stored empty text mean different things, so the rows need a marker
        // for the first: absent falls back on keywords.csv, empty turns the table off.
        QTest::addColumn<QString>("last_csv"); // "(absent)": the key is not stored
        QTest::addColumn<QString>("table");    // where the table is written, inside the program directory
        QTest::addColumn<QString>("article");
        QTest::addColumn<QStringList>("categories");
        QTest::newRow("absent: keywords.csv of the program directory")
            << "(absent)"
            << "keywords.csv"
            << "articles_3.txt" << strings({"A", "B"});
        // Resolved against the program directory, whatever the working directory of the process
        // is.
        QTest::newRow("relative: inside the program directory") << "tables/kw.csv"
                                                                << "tables/kw.csv"
                                                                << "articles_3.txt" << strings({"A", "B"});
        // "(dir)" is replaced in the test itself, because the fixture and its folder do not exist
        // yet when the rows are made.
        QTest::newRow("absolute") << "(dir)/elsewhere.csv"
                                  << "elsewhere.csv"
                                  << "articles_3.txt" << strings({"A", "B"});
        // IDs are compared as text, not as numbers: the table also has a row "7", and article 007
        // must get "Z", not "Seven".
        QTest::newRow("leading zeros match only 007") << "(absent)"
                                                      << "keywords.csv"
                                                      << "articles_007.txt" << strings({"Z"});
        // keywords.csv is there and has a row for article 3, yet it must not be read.
        QTest::newRow("stored but empty: no table") << ""
                                                    << "keywords.csv"
                                                    << "articles_3.txt" << QStringList{};
        QTest::newRow("no matching row") << "(absent)"
                                         << "keywords.csv"
                                         << "articles_9.txt" << QStringList{};
    }
    void keyword_table_location() {
        QFETCH(QString, last_csv);
        QFETCH(QString, table);
        QFETCH(QString, article);
        QFETCH(QStringList, categories);
        FakeSite site;
        PostingRunFixture f;
        f.use_site(site.url(), QStringLiteral("editor"), QString::fromLatin1(fake_password));
        QDir(f.dir.path()).mkpath(QStringLiteral("tables"));
        // The same three rows are written for each case; only the place of the file differs. "A B"
        // is one cell that gives two categories.
        f.write_table({{u"3"_s, u"A B"_s, u"kw"_s, u""_s},
                       {u"7"_s, u"Seven"_s, u"kw"_s, u""_s},
                       {u"007"_s, u"Z"_s, u"kw"_s, u""_s}},
                      f.path(table));
        // Left out for "(absent)", since storing anything, even an empty text, would test the
        // other case.
        if (last_csv != QStringLiteral("(absent)"))
            f.store().set("LAST_CSV",
                          QString(last_csv).replace(QStringLiteral("(dir)"), f.dir.path()).toStdString());
        f.write_article(article, "T\nbody");
        QCOMPARE(f.post(PostingRunFixture::choices(article)).outcome, Outcome::posted);

        QCOMPARE(site.created("categories"), categories);
        // The ID is remembered even when no row matched or no table was read: it comes from the
        // file name, not from the table.
        QCOMPARE(f.store().text("LAST_POSTED_ID"), article_id(article).value());
    }

    // --- Bad input and failing sites -----------------------------------------------------

    void run_ends_early_data() {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<QByteArray>("content"); // "(none)": no file
        QTest::addColumn<QByteArray>("table");   // "(none)": no keyword table; "(folder)": a folder there
        QTest::addColumn<QByteArray>("chosen");  // "select" mode with a file of these bytes, else "default"
        QTest::addColumn<bool>("site_down");
        QTest::addColumn<QString>("minute");
        // The run's last line starts so; {article} and {table} stand for the files' paths.
        QTest::addColumn<QString>("line");
        // Shows how far the run came: 2 is the start line and the error, 3 has the meta line
        // between them, 4 also has the sending line.
        QTest::addColumn<int>("lines"); // the run's lines in all
        // A marker distinct from empty bytes, because an empty article is a case of its own. In
        // the `chosen` column empty bytes mean that no file is chosen.
        const QByteArray none("(none)");
        const QByteArray article("T\nbody");
        QTest::newRow("missing article") << "articles_1.txt" << none << none << QByteArray() << false << "5"
                                         << "❌ ファイルが見つかりません: {article}" << 2;
        QTest::newRow("empty article")
            << "articles_1.txt" << QByteArray() << none << QByteArray() << false << "5"
            << "❌ ファイルが空です" << 2;
        // 0xFF and 0xFE occur nowhere in valid UTF-8. The run has to stop instead of posting
        // replacement characters.
        QTest::newRow("article not UTF-8")
            << "articles_1.txt" << QByteArray("T\xff\xfe\nbody") << none << QByteArray() << false << "5"
            << "❌ 致命的エラー: {article}: " << 2;
        QTest::newRow("minute xx") << "articles_1.txt" << article << none << QByteArray() << false << "xx"
                                   << "❌ 致命的エラー: the minute \"xx\" is not a whole number" << 3;
        // Without its row the post would lack its categories and tags: no post at all.
        QTest::newRow("keyword table not UTF-8")
            << "articles_1.txt" << article << QByteArray("id,category,keyword,tags\n1,\xff\xfe,kw,Tag\n")
            << QByteArray() << false << "5"
            << "❌ 致命的エラー: {table}: " << 3;
        // A folder in the file's place cannot be read as a file under any account, whereas one
        // with its permissions taken away could still be read by an administrator.
        QTest::newRow("keyword table unreadable")
            << "articles_1.txt" << article << QByteArray("(folder)") << QByteArray() << false << "5"
            << "❌ 致命的エラー: {table}: " << 3;
        QTest::newRow("chosen file not an image")
            << "articles_1.txt" << article << none << QByteArray("just text") << false << "5"
            << "❌ 致命的エラー: the chosen file cannot be read as an image" << 3;
        // Start, meta, sending, fatal: the failed terms are silent.
        QTest::newRow("site down") << "articles_1.txt" << article
                                   << QByteArray("id,category,keyword,tags\n1,Cat,kw,Tag\n") << QByteArray()
                                   << true << "5"
                                   << "❌ 致命的エラー: " << 4;
    }
    void run_ends_early() {
        QFETCH(QString, file_name);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, chosen);
        QFETCH(bool, site_down);
        QFETCH(QString, minute);
        QFETCH(QString, line);
        QFETCH(int, lines);
        FakeSite site;
        PostingRunFixture f;
        // The port was free a moment ago, so nothing listens there and the connection fails at
        // once, with no time-out to wait for.
        f.use_site(site_down ? QStringLiteral("http://127.0.0.1:%1").arg(free_local_port()) : site.url(),
                   QStringLiteral("editor"), QString::fromLatin1(fake_password));
        if (content != "(none)")
            f.write_article(file_name, content);
        const QString table_path = f.path(QStringLiteral("keywords.csv"));
        if (table == "(folder)")
            QVERIFY(QDir().mkpath(table_path));
        else if (table != "(none)")
            write_bytes(table_path, table);
        PostingChoices choices = PostingRunFixture::choices(file_name);
        if (!chosen.isEmpty()) {
            choices.img_mode = ImageMode::chosen_file;
            choices.sel_path = write_bytes(f.path(QStringLiteral("notes.png")), chosen);
        }
        // Only the minute varies, and only one row makes it bad. That row has neither keyword
        // table nor picture, so nothing is due to go up before the date is read; with a picture
        // there is, as ai_with_a_bad_minute_leaves_the_upload shows.
        choices.date = PostDate::typed(u"2025"_s, u"3"_s, u"7"_s, u"9"_s, minute);
        const PostResult result = f.post(choices);

        QCOMPARE(result.outcome, Outcome::failed);
        QVERIFY(result.post_id.isEmpty());
        // The paths are known only now that the fixture has made its folder. Messages show them
        // with the platform's own separators, hence the conversion.
        line.replace(QStringLiteral("{article}"),
                     QDir::toNativeSeparators(f.articles() + QLatin1Char('/') + file_name));
        line.replace(QStringLiteral("{table}"), QDir::toNativeSeparators(table_path));
        const QStringList messages = f.messages();
        // Compared by its start, because the rest of several lines is the system's or the network
        // library's own wording. Only the missing article's line is known to its end and is
        // compared in full below.
        QVERIFY2(messages.last().startsWith(line), qPrintable(messages.join(QLatin1Char('\n'))));
        QCOMPARE(messages.size(), lines);
        if (content == "(none)")
            QCOMPARE(messages.last(), line);
        // Nothing reached the site: no term, no media, no post.
        QCOMPARE(site.server.requests().size(), 0u);
        QCOMPARE(f.store().text("LAST_POSTED_ID"), QStringLiteral("なし"));
        // The article folder is made by the run when it is missing.
        QVERIFY(QFileInfo(f.articles()).isDir());
        // The run may read the user's file but not change it, even when the file turns out to be
        // no image.
        if (!chosen.isEmpty())
            QCOMPARE(read_bytes(choices.sel_path), chosen);
    }

    void post_answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("last_posted_id");
        QTest::addColumn<bool>("posted");
        // WordPress answers 201 to a creation, but 200 with a usable ID has to count as well.
        QTest::newRow("200 is success") << 200 << R"({"id":321})"
                                        << "✅ 投稿成功! ID: 321"
                                        << "8" << true;
        // The site's answer goes into the line as it came, line break included.
        QTest::newRow("500 with a body") << 500 << "Database\ntrouble"
                                         << "❌ 投稿失敗: 500 - Database\ntrouble"
                                         << "なし" << false;
        // A parked domain or a login page: no post was made, so the last posted ID stays.
        QTest::newRow("HTML answer")
            << 200 << "<html>fine</html>"
            << "❌ 致命的エラー: WordPress's answer holds no post id: <html>fine</html>"
            << "なし" << false;
        // Having an "id" key is not enough. A null or an object under it must not be turned into
        // an ID, or the article would be taken for posted.
        QTest::newRow("200 whose id is null")
            << 200 << R"({"id":null})"
            << R"(❌ 致命的エラー: WordPress's answer holds no post id: {"id":null})"
            << "なし" << false;
        QTest::newRow("201 whose id is an object")
            << 201 << R"({"id":{}})"
            << R"(❌ 致命的エラー: WordPress's answer holds no post id: {"id":{}})"
            << "なし" << false;
    }
    void post_answers() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, line);
        QFETCH(QString, last_posted_id);
        QFETCH(bool, posted);
        // The type is text/plain even for the rows with JSON, so the run has to go by the body and
        // not by the Content-Type header.
        FakeSite site(scripted_reply(status, body.toStdString(), "text/plain"));
        PostingRunFixture f;
        f.use_site(site.url(), QStringLiteral("editor"), QString::fromLatin1(fake_password));
        f.write_article(QStringLiteral("articles_8.txt"), "T\nbody");
        const PostResult result = f.post(PostingRunFixture::choices(QStringLiteral("articles_8.txt")));

        const QString log = f.messages().join(QLatin1Char('\n'));
        // One answer holds a line break, so the log is joined and compared by its end. That works
        // however the text is spread over lines.
        QVERIFY2(log.endsWith(line), qPrintable(log));
        QCOMPARE(f.store().text("LAST_POSTED_ID"), last_posted_id);
        QCOMPARE(result.outcome, posted ? Outcome::posted : Outcome::failed);
        QCOMPARE(result.post_id, posted ? u"321"_s : QString());
        // Looks in the saved file as well as in the store: a new ID has to reach the disk, and a
        // failed post must leave no trace there. The lines are joined first, so the layout of the
        // file does not matter.
        QCOMPARE(file_lines(f.path(QStringLiteral("config.json")))
                     .join(QString())
                     .contains(QStringLiteral("\"LAST_POSTED_ID\": \"8\"")),
                 last_posted_id == QStringLiteral("8"));
    }

    // The post exists but its ID cannot be saved: the user is told, with the post's ID, and the
    // store keeps the new value, so the dialog opened again offers the next article.
    void accepted_post_whose_id_cannot_be_saved() {
        FakeSite site;
        PostingRunFixture f;
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        f.write_article(u"articles_8.txt"_s, "T\nbody");
        QVERIFY(QDir(f.dir.path()).mkdir(u"config.json"_s)); // a folder where the file goes
        const PostResult result = f.post(PostingRunFixture::choices(u"articles_8.txt"_s));

        // The outcome is failed although the site took the post, as the request count shows. The
        // last line therefore has to carry both numbers, 500 for the post on the site and 8 for
        // the article.
        QCOMPARE(result.outcome, Outcome::failed);
        QCOMPARE(site.requests("POST", "/wp-json/wp/v2/posts").size(), 1u);
        const QString last = f.messages().last();
        QVERIFY2(
            last.startsWith(u"❌ 致命的エラー: 投稿 ID 500 は作成済みですが、前回投稿ID (8) "
                            u"を保存できませんでした。再起動後に同じ記事を二重に投稿しないでください: "_s),
            qPrintable(last));
        // The post is not reported as posted, even though the store already holds its article's
        // ID.
        QVERIFY(f.posted_ids().isEmpty());
        QCOMPARE(f.store().text("LAST_POSTED_ID"), u"8"_s);
    }

    void plain_http_warning_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("warned");
        // The slash and the space at the end belong to the case: the address is given to the run
        // as a user may have typed it.
        QTest::newRow("http to another host") << "http://blog.example/ " << true;
        QTest::newRow("https") << "https://blog.example" << false;
        QTest::newRow("http to this machine") << "http://localhost:8080" << false;
        // Taken as https.
        QTest::newRow("no scheme") << "blog.example.com" << false;
        QTest::newRow("no scheme, a port") << "blog.example.com:8080" << false;
        QTest::newRow("no scheme, this machine") << "127.0.0.1:8080" << false;
    }
    void plain_http_warning() {
        QFETCH(QString, address);
        QFETCH(bool, warned);
        PostingRunFixture f;
        f.use_site(address, QStringLiteral("editor"), QString::fromLatin1(fake_password));
        // No article: the run ends before it sends anything.
        f.post(PostingRunFixture::choices(QStringLiteral("articles_1.txt")));
        QCOMPARE(f.messages().contains(clear_text_password_warning()), warned);
        QVERIFY(clear_text_password_warning().startsWith(QStringLiteral("⚠️")));
        // The warning comes right after the start line, so it is in the log before anything that
        // could end the run.
        QCOMPARE(f.messages().indexOf(clear_text_password_warning()), warned ? 1 : -1);
    }

    // A site typed as a new user would, "127.0.0.1:PORT", is spoken to over TLS: what reaches the
    // port is a TLS handshake, never the request with the password in its header.
    void address_without_a_scheme_gets_no_password_in_clear() {
        // A bare listener that keeps the bytes it receives. It does not complete a TLS handshake,
        // so the run has to fail, and what it sent first can be examined.
        RecordingListener listener;
        PostingRunFixture f;
        f.use_site(QStringLiteral("127.0.0.1:%1").arg(listener.port()), QStringLiteral("editor"),
                   QString::fromLatin1(fake_password));
        f.write_article(QStringLiteral("articles_1.txt"), "T\nbody");
        QCOMPARE(f.post(PostingRunFixture::choices(QStringLiteral("articles_1.txt"))).outcome,
                 Outcome::failed);

        const QByteArray received = QByteArray::fromStdString(listener.received());
        // Needed because an empty recording would satisfy the two checks for absent text below.
        QVERIFY(listener.connections() >= 1);
        QVERIFY2(received.startsWith("\x16\x03"), received.left(80).toHex().constData()); // a TLS record
        QVERIFY(!received.contains("Authorization"));
        // Basic authentication sends user and password in base64, so a search for the plain
        // password alone would miss it.
        QVERIFY(!received.contains(QByteArray("editor:").append(fake_password).toBase64()));
        QVERIFY(!f.messages().contains(clear_text_password_warning()));
        QVERIFY2(f.messages().last().startsWith(QStringLiteral("❌ 致命的エラー: ")),
                 qPrintable(f.messages().last()));
    }

    void chosen_file_with_the_title_banner() {
        FakeSite site;
        PostingRunFixture f;
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        f.write_article(u"articles_1.txt"_s, "Banner Title\nbody");
        PostingChoices choices =
            PostingRunFixture::choices(u"articles_1.txt"_s, PostStatus::draft, ImageMode::chosen_file);
        // Kept in memory, since it serves twice below: to show that the file is unchanged and to
        // compare its pixels with the upload.
        const QByteArray chosen = rendered_picture();
        choices.sel_path = write_bytes(f.path(u"chosen.png"_s), chosen);
        choices.use_overlay = true;
        QCOMPARE(f.post(choices).outcome, Outcome::posted);

        QCOMPARE(read_bytes(choices.sel_path), chosen);
        const auto uploads = site.requests("POST", "/wp-json/wp/v2/media");
        QCOMPARE(uploads.size(), 1u);
        // Naming the format makes the decoding fail for anything but a PNG, instead of letting Qt
        // work out the type.
        const QImage sent = QImage::fromData(QByteArray::fromStdString(uploads[0].body), "PNG");
        const QImage original = QImage::fromData(chosen, "PNG");
        QCOMPARE(sent.size(), original.size());
        // Both are brought to one pixel format first, so a difference can only come from the
        // pixels, that is from the banner, and not from how they are stored. The equal sizes above
        // show that the picture was not scaled.
        QVERIFY(sent.convertToFormat(QImage::Format_RGB32) != original.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(uploads[0].header("Content-Type"), std::string("image/png"));
        // The name sent is that of the run's copy, which starts with "sel_", and not the name of
        // the user's file.
        QVERIFY(uploads[0].header("Content-Disposition").starts_with("attachment; filename=sel_"));
    }

    // Two runs in the same second, each on a worker of its own, each make a copy of their own, so
    // each uploads its own picture with its own title drawn once.
    void overlapping_runs_copy_their_chosen_images_apart() {
        FakeSite site;
        PostingRunFixture f;
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        // Set before the loop because titled_copy reads the same store: the expected pictures and
        // the runs have to be drawn with the same settings.
        f.store().set("BG_TRANSPARENT", true);
        const std::pair<QString, QColor> runs[] = {{u"Alpha"_s, QColor(200, 40, 40)},
                                                   {u"Beta"_s, QColor(40, 40, 200)}};
        QStringList expected;
        std::vector<std::future<PostResult>> results;
        for (const auto& [title, colour] : runs) {
            // The size of `expected` doubles as the run's number. It is read before this run's
            // entry is added, so the files are articles_1.txt and articles_2.txt.
            const QString file_name = u"articles_%1.txt"_s.arg(expected.size() + 1);
            f.write_article(file_name, (title + u"\nbody"_s).toUtf8());
            PostingChoices choices =
                PostingRunFixture::choices(file_name, PostStatus::draft, ImageMode::chosen_file);
            choices.sel_path = write_bytes(f.path(title + u".png"_s), image_bytes("PNG", colour));
            choices.use_overlay = true;
            // Base64 turns the bytes into text that can be sorted and compared as a list. The
            // expected picture is made from the chosen file itself, so a run that drew on that
            // file or mixed up the two would not match.
            expected << QString::fromLatin1(titled_copy(f, choices.sel_path, title).toBase64());
            // `choices` belongs to this pass of the loop and is copied into the task, which may
            // start after the pass is over.
            results.push_back(on_worker([&f, choices] { return f.post(choices); }));
        }
        for (std::future<PostResult>& result : results)
            QCOMPARE(result.get().outcome, Outcome::posted);

        // Copies are named after the second on the fixture's clock, and both runs read the same
        // one, so their first choice of name is the same.
        const QString seconds = QString::number(platform::seconds_since_epoch(f.clock));
        const QStringList copies =
            QDir(image_folder(f.dir.path())).entryList({u"sel_*"_s}, QDir::Files, QDir::Name);
        // The run that finds the name taken moves on to "_2". '.' sorts before '_', so the plain
        // name is listed first.
        QCOMPARE(copies, (QStringList{u"sel_%1.png"_s.arg(seconds), u"sel_%1_2.png"_s.arg(seconds)}));
        QStringList uploaded;
        QStringList copied;
        for (const RecordedRequest& upload : site.requests("POST", "/wp-json/wp/v2/media"))
            uploaded << QString::fromLatin1(QByteArray::fromStdString(upload.body).toBase64());
        for (const QString& copy : copies)
            copied << QString::fromLatin1(read_bytes(image_folder(f.dir.path()) + u'/' + copy).toBase64());
        // Sorted on both sides, because either run may upload first or get the plain name. Only
        // the set of pictures is fixed: each title once, on its own colour.
        QCOMPARE(sorted(uploaded), sorted(expected));
        QCOMPARE(sorted(copied), sorted(expected));
    }

    // --- "ai" mode with the fake language model and SwarmUI -----------------------------------

    void ai_keyword_data() {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("keyword");
        // The cell is used whole, with its middle dot, and translated by the fake language model.
        QTest::newRow("row keyword, translated")
            << u"articles_5.txt"_s << QByteArray("id,category,keyword,tags\n5,,箱根・温泉,\n")
            << u"hot spring"_s;
        QTest::newRow("no ID: the title") << u"memo.txt"_s << QByteArray() << u"Mountain Lake"_s;
        QTest::newRow("no row: the title")
            << u"articles_6.txt"_s << QByteArray("id,category,keyword,tags\n5,,箱根,\n")
            << u"Mountain Lake"_s;
        // A row that is there but has no keyword gives "scenery"; the title is used only when no
        // row was found. The next row, cut off after its ID, has to behave the same.
        QTest::newRow("empty keyword")
            << u"articles_5.txt"_s << QByteArray("id,category,keyword,tags\n5,,,\n") << u"scenery"_s;
        QTest::newRow("row without the column")
            << u"articles_5.txt"_s << QByteArray("id,category,keyword,tags\n5\n") << u"scenery"_s;
    }
    void ai_keyword() {
        QFETCH(QString, file_name);
        QFETCH(QByteArray, table);
        QFETCH(QString, keyword);
        FakeSite site;
        PostingRunFixture f;
        AiFakes ai(f);
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        if (!table.isEmpty())
            write_bytes(f.path(u"keywords.csv"_s), table);
        f.write_article(file_name, "Mountain Lake\n<p>body</p>");
        PostingChoices choices =
            PostingRunFixture::choices(file_name, PostStatus::draft, ImageMode::generated);
        choices.img_width = u"640"_s;
        choices.img_height = u"360"_s;
        choices.extra_prompt = u"soft light"_s;
        QCOMPARE(f.post(choices).outcome, Outcome::posted);

        const QStringList messages = f.messages();
        // Greater than zero, since the start line is at index 0. A missing line gives -1 and fails
        // here too.
        const qsizetype checking = messages.indexOf(u"🤖 AIサービスの状態を確認中..."_s);
        QVERIFY2(checking > 0, qPrintable(messages.join(QLatin1Char('\n'))));
        const qsizetype waiting = messages.indexOf(u"⏳ モデルの安定待ちです (15秒待機)..."_s);
        const qsizetype translating = messages.indexOf(u"🔤 翻訳を開始します..."_s);
        const qsizetype generating = messages.indexOf(u"🎨 画像生成開始 (キーワード: %1)"_s.arg(keyword));
        // Also proves that the three lines are there: a missing one has index -1, which cannot be
        // greater than the one before it.
        QVERIFY(checking < waiting && waiting < translating && translating < generating);
        // The wait goes through the fixture's clock, which notes it, so the test can check the 15
        // seconds that the log line announces.
        QVERIFY(f.clock.sleeps().front() == std::chrono::seconds(15));
        // One prompt in all, with the keyword and then the user's extra words set between the
        // fixed parts.
        QCOMPARE(ai.generation_prompts(),
                 QStringList{
                     u"masterpiece, best quality, %1, soft light, professional illustration"_s.arg(keyword)});
        // The dialog's texts "640" and "360" have to go out as numbers; get<int>() throws on a
        // JSON string.
        const Json generation = Json::parse(ai.swarm.requests_to("POST", "/API/GenerateText2Image")[0].body);
        QCOMPARE(generation.at("width").get<int>(), 640);
        QCOMPARE(generation.at("height").get<int>(), 360);
        // Uploaded as it came: no overlay asked for.
        QCOMPARE(read_bytes(only_thumbnail(f)), ai.picture);
        const auto uploads = site.requests("POST", "/wp-json/wp/v2/media");
        QCOMPARE(uploads.size(), 1u);
        QCOMPARE(QByteArray::fromStdString(uploads[0].body), ai.picture);
        // 77 is the ID FakeSite gives to an upload, so the post has to refer to the picture that
        // was just sent.
        QCOMPARE(Json::parse(site.requests("POST", "/wp-json/wp/v2/posts")[0].body)
                     .at("featured_media")
                     .get<int>(),
                 77);
    }

    void ai_without_its_servers_data() {
        QTest::addColumn<bool>("llm_ready");
        QTest::addColumn<QString>("line");
        QTest::newRow("AI service not ready")
            << false
            << u"⚠️ AIサービスが準備できなかったため、画像なしで進行します。"_s;
        QTest::newRow("SwarmUI unavailable")
            << true << u"🛑 画像生成エラー: パスが不正です (None)"_s;
    }
    void ai_without_its_servers() {
        QFETCH(bool, llm_ready);
        QFETCH(QString, line);
        FakeSite site;
        PostingRunFixture f;
        AiFakes ai(f);
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        // This and the SwarmUI address come after AiFakes was given the fixture, so they are the
        // values the run sees. An empty program path is what keeps the AI service from becoming
        // ready.
        if (!llm_ready)
            f.store().set("LMSTUDIO_EXE_PATH", "");
        f.store().set("SWARM_URL", u"http://127.0.0.1:%1"_s.arg(free_local_port()).toStdString());
        f.write_article(u"memo.txt"_s, "Title\nbody");
        const PostResult result =
            f.post(PostingRunFixture::choices(u"memo.txt"_s, PostStatus::draft, ImageMode::generated));

        QVERIFY2(f.messages().contains(line), qPrintable(f.messages().join(QLatin1Char('\n'))));
        // When the AI service is not ready the run gives up the picture before translating. With
        // the service ready it translates first and only then meets the missing SwarmUI.
        QCOMPARE(f.messages().contains(u"🔤 翻訳を開始します..."_s), llm_ready);
        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 1u);
        QVERIFY(!Json::parse(posts[0].body).contains("featured_media"));
        QCOMPARE(result.outcome, Outcome::posted);
    }

    // The date is read where the post is made: a bad one ends the run after the picture went up,
    // with the line that names the part.
    void ai_with_a_bad_minute_leaves_the_upload() {
        FakeSite site;
        PostingRunFixture f;
        AiFakes ai(f);
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        f.write_article(u"articles_1.txt"_s, "Title\nbody");
        PostingChoices choices =
            PostingRunFixture::choices(u"articles_1.txt"_s, PostStatus::draft, ImageMode::generated);
        // Only the minute is bad; the article and the picture are good, so the run gets past the
        // upload.
        choices.date = PostDate::typed(u"2025"_s, u"3"_s, u"7"_s, u"9"_s, u"xx"_s);
        QCOMPARE(f.post(choices).outcome, Outcome::failed);
        QCOMPARE(site.requests("POST", "/wp-json/wp/v2/media").size(), 1u);
        QCOMPARE(site.requests("POST", "/wp-json/wp/v2/posts").size(), 0u);
        QCOMPARE(f.messages().last(), u"❌ 致命的エラー: the minute \"xx\" is not a whole number"_s);
        QCOMPARE(f.store().text("LAST_POSTED_ID"), u"なし"_s);
    }

    // The thumbnail on the real site: drawn on, or not; a title that cannot be drawn leaves the
    // picture as SwarmUI made it, and it still goes up; a picture WordPress refuses leaves the post
    // without a featured image. Either way the post itself is whole, as read back from the site.
    void ai_thumbnail_on_the_real_site_data() {
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<QString>("text_color");
        QTest::addColumn<bool>("is_picture"); // else text where the picture belongs
        QTest::newRow("with the title banner") << true << "#ffff00" << true;
        QTest::newRow("without") << false << "#ffff00" << true;
        // Edited by hand into a colour the overlay cannot use.
        QTest::newRow("overlay failed: uploaded as it came") << true << "white" << true;
        // WordPress takes no such file as an image.
        QTest::newRow("upload refused: no featured image") << true << "#ffff00" << false;
    }
    void ai_thumbnail_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        QFETCH(bool, overlay);
        QFETCH(QString, text_color);
        QFETCH(bool, is_picture);
        PostingRunFixture f;
        AiFakes ai(f);
        // Both places have to change: the fake SwarmUI hands out the bytes it was given, and
        // `ai.picture` is what the thumbnail is compared with below.
        if (!is_picture) {
            ai.picture = QByteArray(4000, 'x');
            ai.swarm.set_picture(ai.picture.toStdString());
        }
        f.use_site(wordpress);
        f.store().set_many({{"TEXT_COLOR", text_color.toStdString()}, {"BG_COLOR", "#0000ff"}});
        // The site keeps its posts between test runs, so a fixed title or category could match
        // something left from an earlier one.
        const QString title = unique_name(u"湖の朝"_s);
        const QString category = unique_name(u"風景"_s);
        f.write_table({{u"41"_s, category, u"湖"_s, u"朝"_s}});
        f.write_article(u"articles_41.txt"_s, (title + u"\n<p>本文 &amp; 写真</p>"_s).toUtf8());
        PostingChoices choices =
            PostingRunFixture::choices(u"articles_41.txt"_s, PostStatus::publish, ImageMode::generated);
        choices.use_overlay = overlay;
        const PostResult result = f.post(choices);

        const QStringList messages = f.messages();
        const QString log = messages.join(QLatin1Char('\n'));
        // Looks for the start of a line, since the two failure lines end in details that are not
        // fixed here.
        const auto logged = [&messages](const QString& start) {
            return std::any_of(messages.begin(), messages.end(),
                               [&start](const QString& message) { return message.startsWith(start); });
        };
        QVERIFY2(f.posted_ids().size() == 1, qPrintable(log));
        QCOMPARE(result.outcome, Outcome::posted);
        QCOMPARE(result.post_id, QString::number(f.posted_ids()[0]));
        const QString thumbnail = only_thumbnail(f);
        QVERIFY(!thumbnail.isEmpty());
        // The banner rewrote the file; otherwise it is SwarmUI's picture.
        const bool banner = overlay && text_color.startsWith(u'#') && is_picture;
        // The banner is drawn in the first row only: the second does not ask for it, the third has
        // "white" for a colour and the fourth has no picture to draw on. In those three the file
        // has to be the server's bytes, unchanged.
        QCOMPARE(read_bytes(thumbnail) == ai.picture, !banner);
        // A failed overlay is reported only when one was asked for: in the rows with "white" and
        // with text for a picture, not in the one without overlay.
        QCOMPARE(logged(u"❌ 合成失敗: "_s), overlay && !banner);
        QCOMPARE(QImage(thumbnail).isNull(), !is_picture);

        const Json post = wordpress.get(u"/wp/v2/posts/%1"_s.arg(f.posted_ids()[0]), {{"context", "edit"}});
        QCOMPARE(QString::fromStdString(post.at("title").at("raw").get<std::string>()), title);
        QCOMPARE(QString::fromStdString(post.at("content").at("raw").get<std::string>()),
                 u"<p>本文 &amp; 写真</p>"_s);
        QCOMPARE(QString::fromStdString(post.at("status").get<std::string>()), u"publish"_s);
        QCOMPARE(names_of(wordpress, u"categories"_s, post.at("categories")), QStringList{category});
        const long long featured = post.at("featured_media").get<long long>();
        // With a picture the ID in the log has to be the one the post uses, and the file the site
        // serves has to equal the thumbnail byte for byte. Without one WordPress gives 0 for the
        // featured image.
        if (is_picture) {
            QVERIFY2(messages.contains(u"✅ [WP] メディア登録完了 ID:%1"_s.arg(featured)), qPrintable(log));
            const Json media = wordpress.get(u"/wp/v2/media/%1"_s.arg(featured));
            QCOMPARE(wordpress.download(media.at("source_url").get<std::string>()), read_bytes(thumbnail));
        } else {
            QCOMPARE(featured, 0LL);
            QVERIFY2(logged(u"❌ [WP] メディア登録失敗: "_s), qPrintable(log));
        }
    }

    // --- End to end against the real WordPress -----------------------------------------------

    void image_modes_on_the_real_site_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("mode"); // as stored; "none" names no mode
        QTest::addColumn<QString>("date");
        QTest::newRow("publish, default media") << "publish"
                                                << "default"
                                                << "2025-03-07T09:05:00";
        QTest::newRow("draft, chosen JPEG") << "draft"
                                            << "select"
                                            << "2025-03-07T09:05:00";
        QTest::newRow("future, no image") << "future"
                                          << "none"
                                          << "2031-01-02T03:04:00";
    }
    void image_modes_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        QFETCH(QString, status);
        QFETCH(QString, mode);
        QFETCH(QString, date);
        PostingRunFixture f;
        f.use_site(wordpress);
        // For the test's own upload of the default thumbnail, which goes round the posting run.
        const WpSite site = wp_site(wordpress.url, wordpress.user, wordpress.app_password);
        // The ampersand is there on purpose: WordPress gives it back escaped, so the name tests
        // the whole way from table to site and back.
        const QString category = unique_name(QStringLiteral("R&D"));
        const QString tag = unique_name(QStringLiteral("温泉"));
        // One cell with two categories. "旅行" is not unique, so the site may already have it from
        // an earlier run; the post must carry it whether it was found or created.
        f.write_table({{u"21"_s, category + u" 旅行"_s, u"箱根"_s, tag}});
        const QString title = unique_name(QStringLiteral("箱根 & 温泉"));
        f.write_article(QStringLiteral("articles_21.txt"),
                        (title + QStringLiteral("\n<p>本文</p>\n")).toUtf8());

        PostingChoices choices = PostingRunFixture::choices(
            QStringLiteral("articles_21.txt"), PostStatus::from_text(status), image_mode_from_text(mode));
        // WordPress publishes a "future" post at once if its date has passed, so this row needs a
        // date ahead. The one-digit parts also show the padding: 1, 2, 3 and 4 become 01-02T03:04.
        if (status == QStringLiteral("future"))
            choices.date = PostDate::typed(u"2031"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s);
        QByteArray expected_image;
        std::optional<long long> default_media;
        if (mode == QStringLiteral("default")) {
            // The folder goes at the end of this branch, before the run starts, so the run can get
            // the picture only from the site's media library. The expected bytes are read while
            // the file still exists.
            QTemporaryDir images;
            const QString stem = unique_name(QStringLiteral("default-thumb"));
            const QString path =
                write_bytes(images.filePath(stem + QStringLiteral(".png")), image_bytes("PNG"));
            default_media = upload_media(path, site, [](const QString&) {});
            QVERIFY(default_media);
            // Neither the folder nor the extension matches the uploaded PNG. Only the name without
            // extension may count in the search.
            f.store().set("DEFAULT_THUMBNAIL", (u"D:\\thumbs\\"_s + stem + u".jpg"_s).toStdString());
            expected_image = read_bytes(path);
        } else if (mode == QStringLiteral("select")) {
            choices.sel_path = write_bytes(f.path(QStringLiteral("photo.jpg")), image_bytes("JPEG"));
        }
        const PostResult result = f.post(choices);

        const QList<long long> ids = f.posted_ids();
        QVERIFY2(ids.size() == 1, qPrintable(f.messages().join(QLatin1Char('\n'))));
        QCOMPARE(result.outcome, Outcome::posted);
        QCOMPARE(result.title, title);
        QCOMPARE(result.post_id, QString::number(ids[0]));
        const Json post = wordpress.get(QStringLiteral("/wp/v2/posts/%1").arg(ids[0]), {{"context", "edit"}});
        QCOMPARE(QString::fromStdString(post.at("title").at("raw").get<std::string>()), title);
        QCOMPARE(post.at("content").at("raw").get<std::string>(), std::string("<p>本文</p>"));
        QCOMPARE(QString::fromStdString(post.at("status").get<std::string>()), status);
        QCOMPARE(QString::fromStdString(post.at("date").get<std::string>()), date);
        QCOMPARE(names_of(wordpress, QStringLiteral("categories"), post.at("categories")),
                 sorted({category, QStringLiteral("旅行")}));
        QCOMPARE(names_of(wordpress, QStringLiteral("tags"), post.at("tags")), QStringList{tag});

        const long long featured = post.at("featured_media").get<long long>();
        if (mode == QStringLiteral("default")) {
            QCOMPARE(featured, *default_media);
        } else if (mode == QStringLiteral("select")) {
            // The chosen JPEG went up as the PNG copy the run made of it, and was left as it was.
            const QStringList copies =
                QDir(image_folder(f.dir.path())).entryList({QStringLiteral("sel_*.png")});
            QCOMPARE(copies.size(), 1);
            const QString copy = image_folder(f.dir.path()) + QLatin1Char('/') + copies[0];
            QVERIFY(!QImage(copy).isNull());
            // The first four bytes of the PNG signature. The 'P' is no hexadecimal digit, so it
            // ends the \x89 escape.
            QVERIFY(read_bytes(copy).startsWith("\x89PNG"));
            QCOMPARE(read_bytes(choices.sel_path), image_bytes("JPEG"));
            expected_image = read_bytes(copy);
            const Json media = wordpress.get(QStringLiteral("/wp/v2/media/%1").arg(featured));
            QCOMPARE(media.at("mime_type").get<std::string>(), std::string("image/png"));
        } else {
            QCOMPARE(featured, 0LL);
        }
        // Empty for the row without an image. In the other two the file the site serves has to
        // equal the expected bytes exactly.
        if (!expected_image.isEmpty()) {
            const Json media = wordpress.get(QStringLiteral("/wp/v2/media/%1").arg(featured));
            QCOMPARE(wordpress.download(media.at("source_url").get<std::string>()), expected_image);
        }

        QCOMPARE(f.store().text("LAST_POSTED_ID"), QStringLiteral("21"));
    }

    // A reply in Markdown, fenced as models fence it, goes up as HTML under its first heading, and
    // the article file stays as the model wrote it.
    void markdown_article_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        PostingRunFixture f;
        f.use_site(wordpress);
        f.write_table({{u"51"_s, unique_name(u"旅行"_s), u"京都"_s, u"湯豆腐"_s}});
        const QString title = unique_name(u"京都で味わう湯豆腐"_s);
        // The fence lines must not reach the site, and the first heading has to become the title
        // and leave the body. The link's "&" is there to test escaping.
        const QByteArray reply = (u"```markdown\n# "_s + title +
                                  u"\n\n南禅寺の**湯豆腐**は春が旬です。\n\n## 名店\n\n- 奥丹\n- 順正\n\n"
                                  u"地図は[こちら](https://example.jp/map?a=1&b=2)。\n```\n"_s)
                                     .toUtf8();
        const QString file = f.write_article(u"articles_51.txt"_s, reply);
        // std::nullopt stands for no image mode, so the post is made without a picture.
        const PostResult result =
            f.post(PostingRunFixture::choices(u"articles_51.txt"_s, PostStatus::draft, std::nullopt));

        QVERIFY2(f.posted_ids().size() == 1, qPrintable(f.messages().join(QLatin1Char('\n'))));
        QCOMPARE(result.outcome, Outcome::posted);
        QCOMPARE(result.title, title);
        const Json post = wordpress.get(u"/wp/v2/posts/%1"_s.arg(f.posted_ids()[0]), {{"context", "edit"}});
        QCOMPARE(QString::fromStdString(post.at("title").at("raw").get<std::string>()), title);
        // The second-level heading stays in the body, and the "&" in the link's address becomes
        // "&amp;" as HTML asks. WordPress's raw content is compared, before its own formatting for
        // display.
        QCOMPARE(
            QString::fromStdString(post.at("content").at("raw").get<std::string>()),
            u"<p>南禅寺の<strong>湯豆腐</strong>は春が旬です。</p>\n<h2>名店</h2>\n<ul>\n<li>奥丹</li>\n"
            u"<li>順正</li>\n</ul>\n<p>地図は<a href=\"https://example.jp/map?a=1&amp;b=2\">こちら</a>。</p>"_s);
        QCOMPARE(read_bytes(file), reply);
    }

    // A second run of an article whose post is still being made: the site's check cannot see a
    // post that is not there yet, so the run is refused by the first one's claim on the title, with
    // one line, whether the check is on or not. Once the first run has ended, the title is free.
    void a_title_being_posted_is_not_posted_again_data() {
        QTest::addColumn<QString>("second");     // the second run's file
        QTest::addColumn<QByteArray>("content"); // its content, when it is another file
        QTest::addColumn<bool>("check");
        QTest::newRow("the same article, without the check") << u"articles_5.txt"_s << QByteArray() << false;
        QTest::newRow("the same article, with the check") << u"articles_5.txt"_s << QByteArray() << true;
        // "R&amp;D" in this file and "R&D" in the first have to count as one title, so the claim
        // is made on the decoded text and not on the file's name or raw heading.
        QTest::newRow("another file, the title escaped")
            << u"memo.txt"_s << QByteArray("<h1>R&amp;D と猫</h1>\nother body") << true;
    }
    void a_title_being_posted_is_not_posted_again() {
        QFETCH(QString, second);
        QFETCH(QByteArray, content);
        QFETCH(bool, check);
        HeldSite site;
        PostingRunFixture f;
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        f.write_article(u"articles_5.txt"_s, "R&D と猫\nbody");
        if (!content.isEmpty())
            f.write_article(second, content);
        PostingChoices choices = PostingRunFixture::choices(u"articles_5.txt"_s);
        choices.duplicate_check = check;
        AskedAbout asked;
        // On a worker, because the held site would block this thread before it could start the
        // second run. `choices` is copied: the file name is changed below for the second run while
        // the first may still be reading its own.
        std::future<PostResult> first =
            on_worker([&f, &asked, choices] { return f.post(choices, answering(true, asked)); });
        // Once the site holds the post request, the first run is past its search and has its title
        // claimed. Starting the second run sooner would leave open which of them comes first.
        QTRY_COMPARE(site.held.load(), 1);
        // The first run's lines are all in the log before the second run starts.
        QVERIFY(f.drain_hand_off());

        choices.file_name = second;
        // Marks where the second run's lines begin. It is right only because the first run's lines
        // have all arrived: a late one would appear in the part compared below.
        const qsizetype before = f.messages().size();
        const PostResult refused = f.post(choices, answering(true, asked));
        // The refusal shows the title as the second file gives it, with its entities, although the
        // comparison was made on decoded text.
        const QString title = content.isEmpty() ? u"R&D と猫"_s : u"R&amp;D と猫"_s;
        QCOMPARE(refused.outcome, Outcome::declined);
        QCOMPARE(refused.title, title);
        QCOMPARE(
            f.messages().mid(before),
            (QStringList{
                u"🚀 投稿プロセスを開始しました: "_s + second,
                u"⚠️ [WP] 同じタイトルの記事を別の投稿処理が投稿中のため、投稿を取りやめました: "_s +
                    title}));

        // Has to come before get(), which would otherwise wait until the site's own limit of 30
        // seconds runs out.
        site.let_go();
        QCOMPARE(first.get().outcome, Outcome::posted);
        QCOMPARE(site.server.requests_to("POST", "/wp-json/wp/v2/posts").size(), 1u);
        // 501 is the first and so far only post, so the refused run sent no creation request.
        QCOMPARE(f.posted_ids(), QList<long long>{501});
        // Nobody was asked, even with the check on: the first run's search found nothing, and the
        // second was refused because of the claim, which is no question for the user.
        QCOMPARE(asked.count, 0);

        // The first run has ended: its title is free again.
        QCOMPARE(f.post(choices).outcome, Outcome::posted);
        // The site no longer holds its answers after let_go(), so this run finishes on the test's
        // own thread and gets the second ID, 502.
        QCOMPARE(f.posted_ids(), (QList<long long>{501, 502}));
    }

    void wrong_application_password_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        PostingRunFixture f;
        // Has the form of a real application password, six groups of four, so the site refuses it
        // for being wrong and not for its shape.
        const QString wrong = QStringLiteral("abcd EFGH ijkl MNOP qrst UVWX");
        f.use_site(wordpress.url, wordpress.user, wrong);
        f.write_table({{u"6"_s, unique_name(u"新カテゴリ"_s), u"kw"_s, u""_s}});
        f.write_article(QStringLiteral("articles_6.txt"), "T\nbody");
        QCOMPARE(f.post(PostingRunFixture::choices(QStringLiteral("articles_6.txt"))).outcome,
                 Outcome::failed);

        QVERIFY2(f.messages().last().startsWith(QStringLiteral("❌ 投稿失敗: 401 - ")),
                 qPrintable(f.messages().last()));
        QCOMPARE(f.store().text("LAST_POSTED_ID"), QStringLiteral("なし"));
        // The form in which the Authorization header carries the sign-in. The log is searched for
        // it as well as for the plain password, since either would give the password away.
        const QString encoded =
            QString::fromLatin1((wordpress.user + QLatin1Char(':') + wrong).toUtf8().toBase64());
        for (const QString& line : f.log_lines()) {
            QVERIFY(!line.contains(wrong));
            QVERIFY(!line.contains(encoded));
        }
        QVERIFY(!read_bytes(f.path(QStringLiteral("config.json"))).contains(wrong.toUtf8()));
    }

    // --- The duplicate check before a post --------------------------------------------------

    // A post with the article's title is on the site: the run asks what to do, with what the site
    // has, and "no" ends it before anything goes up. The titles are compared with their entities
    // decoded.
    void duplicate_on_the_real_site_data() {
        QTest::addColumn<QString>("existing"); // the title on the site ({u} a unique part)
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("article"); // the article's first line
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("answer");
        QTest::newRow("a draft, answered no")
            << u"下書きと同じ {u}"_s << u"draft"_s << u"下書きと同じ {u}"_s << true << false;
        QTest::newRow("a draft, answered yes")
            << u"下書きと同じ {u}"_s << u"draft"_s << u"下書きと同じ {u}"_s << true << true;
        QTest::newRow("published, escaped in the article")
            << u"R&D と猫 {u}"_s << u"publish"_s << u"<h1>R&amp;D と猫 {u}</h1>"_s << true << false;
        // With the check off nobody is asked, so the answer "no" in this row has no effect and a
        // second post with the title is made.
        QTest::newRow("scheduled, with the check off")
            << u"予約済み {u}"_s << u"future"_s << u"予約済み {u}"_s << false << false;
    }
    void duplicate_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        QFETCH(QString, existing);
        QFETCH(QString, status);
        QFETCH(QString, article);
        QFETCH(bool, check);
        QFETCH(bool, answer);
        // Made once and put into both texts, so the title on the site and the one in the article
        // belong together and match no other post.
        const QString unique = unique_name(u"重複"_s);
        existing.replace(u"{u}"_s, unique);
        article.replace(u"{u}"_s, unique);
        Json first = {{"title", existing.toStdString()}, {"status", status.toStdString()}};
        // Far enough ahead for WordPress to keep the post scheduled instead of publishing it.
        if (status == u"future"_s)
            first["date"] = "2099-01-02T03:04:00";
        // An answer without an ID gives 0, which the next line catches before the test goes on
        // with a post that is not there.
        const long long first_id = wordpress.post(u"/wp/v2/posts"_s, first).value("id", 0LL);
        QVERIFY(first_id > 0);

        PostingRunFixture f;
        f.use_site(wordpress);
        // A value to start from: a declined run has to leave 50, and a posted one has to change it
        // to 51.
        f.store().set("LAST_POSTED_ID", "50");
        const QString category = unique_name(u"重複カテゴリ"_s);
        f.write_table({{u"51"_s, category, u"猫"_s, QString()}});
        f.write_article(u"articles_51.txt"_s, (article + u"\n<p>本文</p>"_s).toUtf8());
        PostingChoices choices =
            PostingRunFixture::choices(u"articles_51.txt"_s, PostStatus::draft, ImageMode::chosen_file);
        // A picture is chosen so that a declined run can be caught copying or uploading it too
        // early.
        choices.sel_path = write_bytes(f.path(u"photo.png"_s), image_bytes("PNG"));
        choices.duplicate_check = check;
        AskedAbout asked;
        const PostResult result = f.post(choices, answering(answer, asked));

        // What the question says about the existing post: its ID and its status in the words of
        // the user interface.
        const QString found = u"（ID: %1、%2）"_s.arg(first_id).arg(status == u"draft"_s     ? u"下書き"_s
                                                                    : status == u"publish"_s ? u"公開"_s
                                                                                             : u"予約"_s);
        // The article's title as its first line gives it.
        QString title = article;
        // The heading tags go but the entities stay, so in the escaped row the decision is shown
        // "R&amp;D" although the post it found is called "R&D".
        title.remove(u"<h1>"_s).remove(u"</h1>"_s);
        // Only a check answered with no stops the post.
        const bool posted = !check || answer;
        QCOMPARE(asked.count, check ? 1 : 0);
        if (check) {
            QCOMPARE(asked.title, title);
            QCOMPARE(asked.existing.id, first_id);
            QCOMPARE(existing_post_text(asked.existing), found);
            // The question names the article by the ID in its file name, 51, and then gives its
            // title and what the site already has.
            QCOMPARE(duplicate_question_text(choices.file_name, asked.title, asked.existing),
                     u"記事 ID:51「%1」\n同じタイトルの記事がすでにあります"_s.arg(title) + found +
                         u"。投稿しますか？"_s);
        }
        QCOMPARE(result.outcome, posted ? Outcome::posted : Outcome::declined);
        // The post made at the start counts as one of them, so 2 means that the run added its own.
        QCOMPARE(posts_titled(wordpress, existing).size(), posted ? 2 : 1);
        QCOMPARE(f.store().text("LAST_POSTED_ID"), posted ? u"51"_s : u"50"_s);
        if (!posted) {
            // Nothing went up: no term, no copy of the chosen image, no media item.
            QCOMPARE(f.messages(), QStringList{u"🚀 投稿プロセスを開始しました: articles_51.txt"_s});
            // The category's name is unique, so a hit could only come from this run.
            const Json terms = wordpress.get(u"/wp/v2/categories"_s, {{"search", category.toStdString()}});
            QVERIFY2(terms.is_array() && terms.empty(), terms.dump().c_str());
            QVERIFY(!QFileInfo::exists(image_folder(f.dir.path())));
        }
    }

    // No post with the title: the run sends what it sends without the check, byte for byte, after
    // one more request, the search.
    void nothing_differs_without_a_duplicate() {
        // Entry 0 of the three lists is the run without the check, and entry 1 the run with it.
        QList<QByteArray> bodies;
        QList<QStringList> logs;
        QList<std::vector<RecordedRequest>> searches;
        for (const bool check : {false, true}) {
            FakeSite site(scripted_reply(201, R"({"id":500})"));
            // Replaces FakeSite's own responder, which would answer a search for posts with the
            // creation's reply. The term IDs still come from next_id, which starts anew with each
            // site, so both bodies can hold the same IDs.
            site.server.set_responder([&site](const RecordedRequest& request) {
                // A near miss: the search finds "箱根の温泉 2", which contains the title but is not
                // equal to it, and must not count as a duplicate.
                if (request.method == "GET" && request.path == "/wp-json/wp/v2/posts")
                    return scripted_reply(200,
                                          R"([{"id":3,"status":"draft","title":{"raw":"箱根の温泉 2"}}])");
                if (request.path == "/wp-json/wp/v2/posts")
                    return scripted_reply(201, R"({"id":500})");
                if (request.method == "GET")
                    return scripted_reply(200, "[]");
                return scripted_reply(201, "{\"id\":" + std::to_string(++site.next_id) + "}");
            });
            PostingRunFixture f;
            f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
            f.write_table({{u"4"_s, u"旅行 温泉"_s, u"箱根"_s, u"日帰り"_s}});
            f.write_article(u"articles_4.txt"_s, "<h1>箱根の温泉</h1>\n<p>本文</p>");
            PostingChoices choices = PostingRunFixture::choices(u"articles_4.txt"_s);
            choices.duplicate_check = check;
            AskedAbout asked;
            // The decision says no, so a run that wrongly took the near miss for a duplicate would
            // end declined instead of posted.
            QCOMPARE(f.post(choices, answering(false, asked)).outcome, Outcome::posted);
            const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
            QCOMPARE(posts.size(), 1u);
            bodies << QByteArray::fromStdString(posts[0].body);
            logs << f.messages();
            searches.push_back(site.requests("GET", "/wp-json/wp/v2/posts"));
            QCOMPARE(asked.count, 0);
        }
        QCOMPARE(bodies[1], bodies[0]);
        QCOMPARE(logs[1], logs[0]);
        QCOMPARE(searches[0].size(), 0u);
        QCOMPARE(searches[1].size(), 1u);
        // The title's five characters as percent-encoded UTF-8, three bytes each. It is the title
        // without the heading's tags.
        QVERIFY(searches[1][0].query.starts_with("search=%E7%AE%B1%E6%A0%B9%E3%81%AE%E6%B8%A9%E6%B3%89&"));
    }

    // The site cannot tell: a note, and the run goes on as it would without the check.
    void duplicate_check_that_cannot_be_made_data() {
        QTest::addColumn<bool>("subscriber");
        QTest::newRow("an account that cannot read drafts") << true;
        QTest::newRow("an answer that is no list") << false;
    }
    void duplicate_check_that_cannot_be_made() {
        QFETCH(bool, subscriber);
        PostingRunFixture f;
        // Built only in the row that needs it, and with emplace, in its final place, because its
        // responder holds a pointer to the object.
        std::optional<FakeSite> site;
        if (subscriber) {
            // Stands inside the branch so that the row with the fake site does not depend on a
            // real WordPress.
            REQUIRE_TEST_WORDPRESS(wordpress);
            const std::optional<TestWordPress> account = wordpress.new_account("subscriber");
            QVERIFY(account);
            f.use_site(*account);
        } else {
            site.emplace(scripted_reply(201, R"({"id":500})")); // answers the search with an object
            f.use_site(site->url(), u"editor"_s, QString::fromLatin1(fake_password));
        }
        f.write_article(u"memo.txt"_s, "Title\nbody");
        PostingChoices choices = PostingRunFixture::choices(u"memo.txt"_s);
        choices.duplicate_check = true;
        AskedAbout asked;
        // The decision would say no, so a failed check that was taken for a duplicate would show
        // as declined.
        const PostResult result = f.post(choices, answering(false, asked));
        const QStringList messages = f.messages();
        // Guards the indexes used below, from messages[1] to the last line but one.
        QVERIFY2(messages.size() >= 4, qPrintable(messages.join(u'\n')));
        if (subscriber) {
            QCOMPARE(
                messages[1],
                u"⚠️ [WP] このアカウントでは下書きを読めないため、重複チェックを行いません。"_s);
            // A subscriber may not post either; the run went as far as trying, and the hint names
            // the role.
            QVERIFY2(messages[messages.size() - 2].startsWith(u"❌ 投稿失敗: 403 - "_s),
                     qPrintable(messages.join(u'\n')));
            QVERIFY2(messages.last().startsWith(u"💡 [WP] ログインはできていますが"_s),
                     qPrintable(messages.last()));
            QCOMPARE(result.outcome, Outcome::failed);
        } else {
            // The line gives the status and the body. A 201 with an object is a successful answer
            // to HTTP but no list of posts, so it cannot be taken for "no duplicate found".
            QCOMPARE(messages[1],
                     u"⚠️ [WP] 重複チェックができませんでした: 201 - {\"id\":500}"_s);
            QCOMPARE(messages.last(), u"✅ 投稿成功! ID: 500"_s);
            QCOMPARE(result.outcome, Outcome::posted);
        }
        // In both rows the note is followed by the line a run without the check would write next.
        QCOMPARE(messages[2], u"🏷 [WP] メタ情報取得中..."_s);
        QCOMPARE(asked.count, 0);
    }

    // Found, but nobody to decide: a run given no decision posts nothing after the search.
    void a_duplicate_without_a_decision_is_not_posted() {
        // The raw title is exactly the article's "T", so this is a true duplicate. The same run
        // without one would go on to create the post, which this site would accept.
        ScriptedHttpServer site(finding(R"([{"id":3,"status":"draft","title":{"raw":"T"}}])"));
        PostingRunFixture f;
        f.use_site(QString::fromStdString(site.base_url()), u"editor"_s, QString::fromLatin1(fake_password));
        f.write_article(u"articles_1.txt"_s, "T\nbody");
        PostingChoices choices = PostingRunFixture::choices(u"articles_1.txt"_s);
        choices.duplicate_check = true;
        QCOMPARE(f.post(choices).outcome, Outcome::declined);
        QCOMPARE(site.requests().size(), 1u); // the search, and nothing after it
        QCOMPARE(f.store().text("LAST_POSTED_ID"), u"なし"_s);
    }
};

// Supplies main(), which makes the application object and runs the slots. The moc output is
// included below it because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(TestPostingRun)
#include "tst_posting_run.moc"
