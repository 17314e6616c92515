/*
 * Tests the slug, excerpt and picture alternative text that a posting run adds to a WordPress
 * post, from the pure answer parsers up to a real site. A run is started through the dialog or a
 * `PostingChoices`, sends its requests to `FakeSite` and the fake model, and is waited for before
 * anything is compared. The checks then read three records: the requests the servers saw, the
 * messages of the run, and the texts handed to `on_post_texts` or shown in the dialog.
 * `ModelScript` decides what the model says, so a row of test data describes a whole run. The last
 * two tests swap the fake site for a real WordPress but keep the fake model.
 */
#include "fakes/scripted_http_server.h"
#include "support/ai_fakes.h"
#include "support/file_helpers.h"
#include "support/posting_fixture.h"

#include "shell/browse_field.h"
#include "wordpress/post_series.h"
#include "wordpress/ui/posting_dialog.h"
#include "wordpress/slug_and_excerpt.h"
#include "wordpress/wp_rest_client.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::json;

// A WordPress in the manner of the real one: searches find nothing, creations get rising IDs, an
// upload becomes media item 77, a media search finds item 12, and a post gets ID 500 and, as
// WordPress does, the slug it was sent (or none). The alternative text update is answered with
// `alt_text_status`.
struct FakeSite {
    explicit FakeSite(int alt_text_status = 200)
        : server([this, alt_text_status](const RecordedRequest& request) {
              // The order of these checks matters, since the first match answers. Creating a post
              // has to be caught before the last line, which would otherwise give it a counter ID
              // and no slug.
              if (request.method == "POST" && request.path == "/wp-json/wp/v2/posts") {
                  const Json post = Json::parse(request.body);
                  return json_reply(Json{{"id", 500}, {"slug", post.value("slug", "")}}.dump(), 201);
              }
              // Matches the collection path exactly: a GET is the search that finds item 12, any
              // other method counts as an upload. Paths with an ID behind the slash fall to the
              // next check.
              if (request.path == "/wp-json/wp/v2/media")
                  return request.method == "GET" ? json_reply(R"([{"id":12,"source_url":"/up/logo.png"}])")
                                                 : json_reply(R"({"id":77})", 201);
              // Reached for a single item such as `/media/77`. With a status other than 200 the
              // body turns into an error object, which the run is expected to quote in its log.
              if (request.path.starts_with("/wp-json/wp/v2/media/"))
                  return json_reply(alt_text_status == 200 ? R"({"id":77})" : R"({"code":"no"})",
                                    alt_text_status);
              // An empty search result makes the run create the categories and tags it needs,
              // which is what brings the counter below into play.
              if (request.method == "GET")
                  return json_reply("[]");
              // The counter is raised before use, so the first thing created gets 101, the second
              // 102. Expected bodies with categories 101 and 102 and tag 103 rest on this and on
              // categories being created before tags.
              return json_reply("{\"id\":" + std::to_string(++next_id) + "}", 201);
          }) {}

    QString url() const { return QString::fromStdString(server.base_url()); }
    std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const {
        return server.requests_to(method, path);
    }

    // Declared ahead of `server` because the server's handler uses it through `this`. Members are
    // built in declaration order and destroyed in reverse, so the counter exists before the server
    // starts and outlives it.
    std::atomic<int> next_id{100};
    ScriptedHttpServer server;
};

// The prompt of a chat request.
QString prompt_of(const RecordedRequest& request) {
    // Takes the first message only. A body that is not JSON, or lacks one of these keys, throws
    // instead of giving an empty prompt.
    return QString::fromStdString(
        Json::parse(request.body).at("messages").at(0).at("content").get<std::string>());
}

// What the fake model answers: the slug request, the excerpt request, anything else (a
// translation) "hot spring". A status other than 200 refuses the request.
struct ModelScript {
    // The tests fill this struct by position, as in `{200, slug, 200, excerpt}`, so reordering the
    // fields would silently mix up status and text or fail to compile.
    int slug_status = 200;
    QString slug;
    int excerpt_status = 200;
    QString excerpt;
};

void follow_script(FakeLlmServer& llm, const ModelScript& script) {
    // The script is captured by value because callers pass a temporary that is gone once this
    // function returns, while the responder stays in use for the whole run.
    llm.set_chat_responder([script](const RecordedRequest& request) {
        const QString prompt = prompt_of(request);
        const auto answer = [](int status, const QString& content) {
            // The refusal body reappears in the run's log: status 500 gives the text `HTTP 500:
            // {"error":"busy"}` that `model_answers` expects.
            return status == 200 ? json_reply(FakeLlmServer::chat_reply_body(content.toStdString()))
                                 : json_reply(R"({"error":"busy"})", status);
        };
        // Requests are told apart by a word in the prompt alone. The slug word is looked for
        // first, so a prompt holding both words gets the slug answer.
        if (prompt.contains(u"スラッグ"_s))
            return answer(script.slug_status, script.slug);
        if (prompt.contains(u"要約"_s))
            return answer(script.excerpt_status, script.excerpt);
        // Does not depend on the script, so a translation succeeds even where the slug or excerpt
        // is refused. The real-site test looks for this very text in the slug prompt.
        return json_reply(FakeLlmServer::chat_reply_body("hot spring"));
    });
}

// Keeps the order in which the model was asked, which lets callers treat the first entry as the
// slug request. Requests to other paths of the fake are left out of the count.
std::vector<RecordedRequest> chats(const FakeLlmServer& llm) {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : llm.requests()) {
        if (request.path == "/v1/chat/completions")
            found.push_back(request);
    }
    return found;
}

// Returns null if the dialog did not open, so callers check the result before using it. A file
// name missing from the picker makes `findText` return -1, which clears the selection; the article
// therefore has to be written before this is called.
PostingDialog* pick_article(PostingFixture& f, const QString& file_name) {
    PostingDialog* d = open_posting_dialog(f);
    if (d)
        d->ui().article_picker->setCurrentIndex(d->ui().article_picker->findText(file_name));
    return d;
}

// The dialog's date row set to 2025-03-07 09:05.
void set_date(PostingDialog* d) {
    // These values must agree with the `2025-03-07T09:05:00` in the expected bodies. The lists are
    // addressed by their unpadded texts, "3" and not "03"; a non-editable combo box ignores a text
    // it does not have.
    d->ui().year_field->setText(u"2025"_s);
    d->ui().month_list->setCurrentText(u"3"_s);
    d->ui().day_list->setCurrentText(u"7"_s);
    d->ui().hour_list->setCurrentText(u"9"_s);
    d->ui().minute_list->setCurrentText(u"5"_s);
}

// Any name other than the first two gives the alternative text box, so a misspelt name in the test
// data does not fail here.
QCheckBox* box_named(PostingDialog* d, const QString& name) {
    if (name == u"english_slug"_s)
        return d->ui().english_slug_box;
    if (name == u"excerpt"_s)
        return d->ui().excerpt_box;
    return d->ui().alt_text_box;
}

// WordPress, asked with `context=edit`, returns some fields as an object with a `raw` member, such
// as the excerpt, and others as a plain string, such as the slug. Both forms are accepted; a
// missing field throws.
QString text_at(const Json& post, const char* field) {
    const Json& value = post.at(field);
    return QString::fromStdString(value.is_object() ? value.at("raw").get<std::string>()
                                                    : value.get<std::string>());
}

} // namespace

// Qt Test calls each `_data` slot first and then the slot of the same name once per row. A failed
// `QVERIFY` or `QCOMPARE` returns from the slot at once, which is why a size check in front of an
// index is enough to guard it.
class TestFinishedPosts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function and each data row, also after a failed one, so a hook set for
    // one case cannot answer a dialog in the next.
    void cleanup() { native_dialogs::clear_test_hooks(); }

    // --- How an answer becomes a slug or an excerpt -------------------------------------------

    void slug_from_answer_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("slug");
        QTest::newRow("already a slug") << u"hakone-hot-spring"_s << u"hakone-hot-spring"_s;
        QTest::newRow("words and marks") << u"Hakone Hot Spring!"_s << u"hakone-hot-spring"_s;
        // Leading blank lines are skipped and later lines ignored: `"Hakone_Onsen Guide"` loses
        // its quotes, the underscore and the space become hyphens, and `more` plays no part.
        QTest::newRow("first non-blank line, quoted")
            << u"\n  \"Hakone_Onsen Guide\"\nmore"_s << u"hakone-onsen-guide"_s;
        // Accented letters fall back to their base letter, and an apostrophe vanishes without
        // leaving a hyphen, hence `cremes` and not `creme-s`.
        QTest::newRow("accents and apostrophes") << u"Café Crème's Day"_s << u"cafe-cremes-day"_s;
        QTest::newRow("full-width") << u"ＨＡＫＯＮＥ　２０２５"_s << u"hakone-2025"_s;
        QTest::newRow("hyphens at the ends and in runs") << u"--a__b--"_s << u"a-b"_s;
        QTest::newRow("Japanese between words") << u"箱根 hakone の温泉 onsen"_s << u"hakone-onsen"_s;
        // Nothing usable remains, and the result is an empty string. The run takes that as having
        // no slug.
        QTest::newRow("all Japanese") << u"箱根の温泉"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        // The limit is 60 characters. Ten repeats of `alpha-` are exactly 60 with a hyphen at the
        // end; dropping it leaves 59 characters that end in a whole word.
        QTest::newRow("300 characters, cut at a hyphen")
            << u"alpha-"_s.repeated(50) << u"alpha-"_s.repeated(10).chopped(1);
        // The edge of the limit: the hyphen is the 61st character, so the 60 before it form a
        // whole word and none of them may be lost.
        QTest::newRow("hyphen at 60") << u"x"_s.repeated(60) + u"-tail"_s << u"x"_s.repeated(60);
        // With no hyphen to fall back to, the word itself is cut at 60.
        QTest::newRow("300 characters, no hyphen") << u"a"_s.repeated(300) << u"a"_s.repeated(60);
        // The cut lands inside the long word, so the slug goes back to the last hyphen before it,
        // even though only two characters remain.
        QTest::newRow("one long word after a short one") << u"go "_s + u"b"_s.repeated(100) << u"go"_s;
        // A chatty model puts its slug below a line of its own, often in a fence.
        QTest::newRow("below an introduction, fenced")
            << u"Here's a slug for your post:\n\n```\ncat-care-tips\n```"_s << u"cat-care-tips"_s;
        QTest::newRow("a fence alone") << u"```\ncat-care-tips\n```"_s << u"cat-care-tips"_s;
        // A longer fence and its language tag are recognised too: `text` must not end up in the
        // slug, and the words inside still go through the usual conversion.
        QTest::newRow("a fence with a language, words inside")
            << u"````text\nCat Care Tips\n````"_s << u"cat-care-tips"_s;
        // Paired marks around a whole line win over the first non-blank line, so `Sure! The slug:`
        // is passed over in favour of the second line.
        QTest::newRow("below an introduction, in code and bold")
            << u"Sure! The slug:\n**`cat-care-tips`**\nHope it helps."_s << u"cat-care-tips"_s;
        QTest::newRow("code in one line") << u"Slug below.\n```cat-care-tips```"_s << u"cat-care-tips"_s;
        // A backtick closed by an asterisk is no pair, so the second line gets no preference and
        // the first line supplies the slug.
        QTest::newRow("marks that do not pair are words") << u"Cat Care\n`cat-care-tips*"_s << u"cat-care"_s;
    }
    void slug_from_answer() {
        QFETCH(QString, answer);
        QFETCH(QString, slug);
        // The leading `::` is required: inside the class the plain name means this test slot,
        // which hides the free function under test.
        QCOMPARE(::slug_from_answer(answer), slug);
    }

    void excerpt_from_answer_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("excerpt");
        QTest::newRow("plain") << u"箱根の温泉を紹介します。"_s << u"箱根の温泉を紹介します。"_s;
        QTest::newRow("corner brackets")
            << u" 「箱根の温泉を紹介します。」\n"_s << u"箱根の温泉を紹介します。"_s;
        // Quotes come off layer by layer, here a straight pair and then a pair of corner brackets
        // inside it.
        QTest::newRow("nested quotes") << u"\"『湯の町』\""_s << u"湯の町"_s;
        QTest::newRow("curly quotes") << u"“A short guide.”"_s << u"A short guide."_s;
        // The text starts with an opening bracket and ends with a closing one, but the two do not
        // belong together. Stripping them would leave `A」と「B`.
        QTest::newRow("quotes inside only") << u"「A」と「B」"_s << u"「A」と「B」"_s;
        // Tags disappear without leaving a gap, as around the bold word, while the line break
        // turns into one space.
        QTest::newRow("tags and lines")
            << u"<p>本文の<b>要約</b></p>\n<p>二行目</p>"_s << u"本文の要約 二行目"_s;
        // Read as HTML: signs in text stay, scripts go with their code, entities are decoded.
        QTest::newRow("signs in the text")
            << u"5 < 10 で 20 > 3 という話です。"_s << u"5 < 10 で 20 > 3 という話です。"_s;
        QTest::newRow("a script") << u"<script>alert('x')</script>要約"_s << u"要約"_s;
        QTest::newRow("entities") << u"A &amp; B &lt;C&gt;"_s << u"A & B <C>"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("only quotes") << u"「」"_s << QString();
        // The limit for an excerpt is 120 characters, cut without regard to words. The rows after
        // this one check that limit in code points and at its exact edge.
        QTest::newRow("300 characters") << u"あ"_s.repeated(300) << u"あ"_s.repeated(120);
        // Code points, not UTF-16 units: a pair is never split.
        QTest::newRow("130 emoji") << u"😀"_s.repeated(130) << u"😀"_s.repeated(120);
        QTest::newRow("120 exactly") << u"い"_s.repeated(120) << u"い"_s.repeated(120);
    }
    void excerpt_from_answer() {
        QFETCH(QString, answer);
        QFETCH(QString, excerpt);
        QCOMPARE(::excerpt_from_answer(answer), excerpt);
    }

    // --- The post request with every control at its default --------------------------------

    // A fresh settings store and the dialog left alone: the body is the one posts have always
    // had, byte for byte, the model is never asked, and a picture the run uploaded gets the title
    // as its alternative text in a request of its own.
    void defaults_send_the_body_as_before_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("alt_text"); // the media update's body; empty: none sent
        // The row's second cell holds two words and gives categories 101 and 102; the fourth cell
        // gives tag 103. Item 77 is the upload, and since the run uploaded it, the title follows
        // as its alternative text.
        QTest::newRow("chosen file")
            << u"select"_s
            << QByteArray(
                   R"({"title":"箱根の温泉","content":"<p>本文</p>","status":"draft","categories":[101,102],)"
                   R"("tags":[103],"date":"2025-03-07T09:05:00","featured_media":77})")
            << QByteArray(R"({"alt_text":"箱根の温泉"})");
        // Here `logo.png` from the settings is found by the media search as item 12. Nothing is
        // uploaded, so no alternative text is expected to be sent.
        QTest::newRow("existing media")
            << u"default"_s
            << QByteArray(
                   R"({"title":"箱根の温泉","content":"<p>本文</p>","status":"draft","categories":[101,102],)"
                   R"("tags":[103],"date":"2025-03-07T09:05:00","featured_media":12})")
            << QByteArray();
    }
    void defaults_send_the_body_as_before() {
        QFETCH(QString, mode);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, alt_text);
        FakeSite site;
        PostingFixture f;
        AiFakes ai(f);
        f.use_site(site.url(), u"editor"_s, u"pw"_s);
        f.app->settings().set("DEFAULT_THUMBNAIL", "logo.png");
        // The number 4 ties this row to `articles_4.txt`. The third cell is the keyword.
        f.write_table({{u"4"_s, u"旅行 温泉"_s, u"箱根"_s, u"日帰り"_s}});
        f.write_article(u"articles_4.txt"_s, "<h1>箱根の温泉</h1>\n<p>本文</p>");
        PostingDialog* d = pick_article(f, u"articles_4.txt"_s);
        QVERIFY(d);
        set_date(d);
        // The `default` row touches no mode button and so also checks which mode the dialog opens
        // in.
        if (mode == u"select"_s) {
            QTest::mouseClick(d->ui().select_mode_button, Qt::LeftButton);
            d->ui().image_path->entry()->setText(write_bytes(f.path(u"photo.png"_s), rendered_picture()));
        }
        d->ui().post_button->click();
        // The run's requests and messages are complete only after this wait; the comparisons below
        // would otherwise look at a run still under way.
        WAIT_FOR_POSTING_RUNS(f);

        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 1u);
        // Compared as raw text and not as parsed JSON, because parsing would hide a change in the
        // order or spelling of the fields.
        QCOMPARE(QByteArray::fromStdString(posts[0].body), body);
        QVERIFY(chats(ai.llm).empty());
        const auto updates = site.requests("POST", "/wp-json/wp/v2/media/77");
        QCOMPARE(updates.size(), alt_text.isEmpty() ? 0u : 1u);
        if (!alt_text.isEmpty())
            QCOMPARE(QByteArray::fromStdString(updates[0].body), alt_text);
        // An item that was already on the site keeps whatever description it has there, in both
        // rows.
        QVERIFY(site.requests("POST", "/wp-json/wp/v2/media/12").empty());
        QVERIFY(d->ui().post_texts_label->isHidden());
        // With both boxes off the run must not even mention slug or excerpt, neither as progress
        // nor as a warning.
        for (const QString& message : f.messages())
            QVERIFY2(!message.contains(u"スラッグ"_s) && !message.contains(u"抜粋"_s), qPrintable(message));
        QCOMPARE(f.posted_ids(), QList<long long>{500});
    }

    // --- What the model answers --------------------------------------------------------------

    void model_answers_data() {
        QTest::addColumn<int>("slug_status");
        QTest::addColumn<QString>("slug_answer");
        QTest::addColumn<int>("excerpt_status");
        QTest::addColumn<QString>("excerpt_answer");
        QTest::addColumn<QString>("slug");      // sent; empty: no slug key
        QTest::addColumn<QString>("excerpt");   // sent; empty: no excerpt key
        QTest::addColumn<QStringList>("lines"); // the run's lines about them, in order
        // The same 59 characters as in the slug rows: ten repeats of `alpha-` without the last
        // hyphen.
        const QString long_slug = u"alpha-"_s.repeated(10).chopped(1);
        // The `[WP]` line comes last because it reports the slug the site answered with. Rows that
        // send no slug expect no such line.
        QTest::newRow("both made") << 200 << u"Hakone Hot Springs"_s << 200
                                   << u"「箱根の温泉の魅力を紹介します。」"_s << u"hakone-hot-springs"_s
                                   << u"箱根の温泉の魅力を紹介します。"_s
                                   << QStringList{u"🔗 英語スラッグを生成中..."_s,
                                                  u"🔗 スラッグ: hakone-hot-springs"_s, u"📝 抜粋を生成中..."_s,
                                                  u"📝 抜粋: 箱根の温泉の魅力を紹介します。"_s,
                                                  u"🔗 [WP] スラッグ: hakone-hot-springs"_s};
        // An empty answer and an answer with nothing usable in it are different failures with
        // different reasons in the log; the next row covers the second kind.
        QTest::newRow("empty answers")
            << 200 << QString() << 200 << QString() << QString() << QString()
            << QStringList{
                   u"🔗 英語スラッグを生成中..."_s,
                   u"⚠️ 英語スラッグを作れなかったため、スラッグなしで投稿します: AIからの応答がありません。"_s,
                   u"📝 抜粋を生成中..."_s,
                   u"⚠️ 抜粋を作れなかったため、抜粋なしで投稿します: AIからの応答がありません。"_s};
        QTest::newRow("all Japanese slug, quotes alone for an excerpt")
            << 200 << u"箱根の温泉"_s << 200 << u"「」"_s << QString() << QString()
            << QStringList{
                   u"🔗 英語スラッグを生成中..."_s,
                   u"⚠️ 英語スラッグを作れなかったため、スラッグなしで投稿します: 応答に使える文字がありません。"_s,
                   u"📝 抜粋を生成中..."_s,
                   u"⚠️ 抜粋を作れなかったため、抜粋なしで投稿します: 応答に使える文字がありません。"_s};
        QTest::newRow("300 characters each")
            << 200 << u"alpha-"_s.repeated(50) << 200 << u"あ"_s.repeated(300) << long_slug
            << u"あ"_s.repeated(120)
            << QStringList{u"🔗 英語スラッグを生成中..."_s, u"🔗 スラッグ: "_s + long_slug,
                           u"📝 抜粋を生成中..."_s, u"📝 抜粋: "_s + u"あ"_s.repeated(120),
                           u"🔗 [WP] スラッグ: "_s + long_slug};
        // The two texts are made independently: a refused slug request costs the post its slug but
        // does not stop the excerpt.
        QTest::newRow("slug request refused, excerpt made")
            << 500 << QString() << 200 << u"短い要約。"_s << QString() << u"短い要約。"_s
            << QStringList{
                   u"🔗 英語スラッグを生成中..."_s,
                   u"⚠️ 英語スラッグを作れなかったため、スラッグなしで投稿します: HTTP 500: {\"error\":\"busy\"}"_s,
                   u"📝 抜粋を生成中..."_s, u"📝 抜粋: 短い要約。"_s};
        // The count of 30 covers the tags, the text and the line break after them: 7 for
        // `<think>`, 7 for the first line, 1 line break, 6 for the second line, 8 for `</think>`
        // and 1 final line break.
        QTest::newRow("reasoning before the slug")
            << 200 << u"<think>箱根は温泉地。\n英語にする。</think>\nhakone-onsen"_s << 200 << u"要約。"_s
            << u"hakone-onsen"_s << u"要約。"_s
            << QStringList{u"🔗 英語スラッグを生成中..."_s,
                           u"⚠️ 応答の先頭から推論部分を30文字取り除きました。"_s,
                           u"🔗 スラッグ: hakone-onsen"_s,
                           u"📝 抜粋を生成中..."_s,
                           u"📝 抜粋: 要約。"_s,
                           u"🔗 [WP] スラッグ: hakone-onsen"_s};
    }
    void model_answers() {
        QFETCH(int, slug_status);
        QFETCH(QString, slug_answer);
        QFETCH(int, excerpt_status);
        QFETCH(QString, excerpt_answer);
        QFETCH(QString, slug);
        QFETCH(QString, excerpt);
        QFETCH(QStringList, lines);
        FakeSite site;
        PostingFixture f;
        AiFakes ai(f);
        follow_script(ai.llm, {slug_status, slug_answer, excerpt_status, excerpt_answer});
        f.use_site(site.url(), u"editor"_s, u"pw"_s);
        // The empty second and fourth cells are why `categories` and `tags` are empty arrays in
        // the expected body. The keyword in the third cell must turn up in the slug prompt.
        f.write_table({{u"4"_s, QString(), u"箱根 温泉"_s, QString()}});
        f.write_article(u"articles_4.txt"_s, "<h1>箱根の温泉</h1>\n<p>本文</p>");
        PostingChoices choices = PostingFixture::choices(u"articles_4.txt"_s);
        choices.english_slug = true;
        choices.generate_excerpt = true;
        std::mutex told_mutex;
        std::vector<std::pair<QString, PostTexts>> told;
        // The callback holds references to locals of this function, so the run has to be over
        // before the function ends. The lock covers a call from another thread; the reads further
        // down need none, as they come after the wait.
        choices.on_post_texts = [&](const QString& file_name, const PostTexts& texts) {
            const std::lock_guard lock(told_mutex);
            told.emplace_back(file_name, texts);
        };
        f.post(choices);
        WAIT_FOR_POSTING_RUNS(f);

        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 1u);
        // Whatever the model gave, the post went out, with the extras after the fields it
        // always had.
        nlohmann::ordered_json expected = {{"title", "箱根の温泉"}, {"content", "<p>本文</p>"},
                                           {"status", "draft"},     {"categories", Json::array()},
                                           {"tags", Json::array()}, {"date", "2025-03-07T09:05:00"}};
        // `ordered_json` dumps its keys in the order they were added, so the slug has to be added
        // before the excerpt for the text to match the request.
        if (!slug.isEmpty())
            expected["slug"] = slug.toStdString();
        if (!excerpt.isEmpty())
            expected["excerpt"] = excerpt.toStdString();
        QCOMPARE(QString::fromStdString(posts[0].body), QString::fromStdString(expected.dump()));
        QCOMPARE(f.posted_ids(), QList<long long>{500});

        QStringList about;
        for (const QString& message : f.messages()) {
            // The third word catches the line about removed reasoning, which names neither the
            // slug nor the excerpt.
            if (message.contains(u"スラッグ"_s) || message.contains(u"抜粋"_s) || message.contains(u"推論"_s))
                about << message;
        }
        QCOMPARE(about, lines);
        // The callback comes exactly once per post, even when both texts failed; it then carries
        // empty strings.
        QCOMPARE(told.size(), 1u);
        QCOMPARE(told[0].first, u"articles_4.txt"_s);
        QCOMPARE(told[0].second.slug, slug);
        QCOMPARE(told[0].second.excerpt, excerpt);

        // The slug is asked for from the title and the row's keyword; the excerpt from the article.
        const auto asked = chats(ai.llm);
        // Exactly two requests, the slug first, in the refused row as well: a status of 500 is not
        // answered with another try.
        QCOMPARE(asked.size(), 2u);
        // Only the end of the prompt is compared, which leaves the wording of the instructions
        // free to change while pinning the data handed to the model.
        QVERIFY(prompt_of(asked[0]).endsWith(u"\nタイトル: 箱根の温泉\nキーワード: 箱根 温泉"_s));
        QVERIFY(prompt_of(asked[1]).endsWith(u"\nタイトル: 箱根の温泉\n<p>本文</p>"_s));
    }

    // A site that will not take the alternative text: one line, and the post goes out with its
    // picture all the same.
    void alt_text_refused() {
        // Only the update of the media item is refused with 403. The upload and the post itself
        // are still accepted.
        FakeSite site(403);
        PostingFixture f;
        f.use_site(site.url(), u"editor"_s, u"pw"_s);
        f.write_article(u"articles_4.txt"_s, "Title\nbody");
        PostingChoices choices = PostingFixture::choices(u"articles_4.txt"_s, u"draft"_s, u"select"_s);
        choices.sel_path = write_bytes(f.path(u"photo.png"_s), rendered_picture());
        f.post(choices);
        WAIT_FOR_POSTING_RUNS(f);

        // One request means the refusal is final and not tried again.
        QCOMPARE(site.requests("POST", "/wp-json/wp/v2/media/77").size(), 1u);
        const QStringList messages = f.messages();
        QCOMPARE(
            messages.filter(u"代替テキスト"_s),
            QStringList{
                u"⚠️ [WP] 画像の代替テキストを設定できませんでした (メディア ID:77): 403 - {\"code\":\"no\"}"_s});
        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 1u);
        QCOMPARE(Json::parse(posts[0].body).at("featured_media").get<int>(), 77);
        // The success line closes the log, so the refused text is a warning along the way and does
        // not turn the run into a failure.
        QCOMPARE(messages.last(), u"✅ 投稿成功! ID: 500"_s);
    }

    // Each post of a series is one posting run: each gets its own slug and excerpt.
    void a_series_gets_them_too() {
        FakeSite site;
        PostingFixture f;
        AiFakes ai(f);
        follow_script(ai.llm, {200, u"Series Post"_s, 200, u"連載の要約。"_s});
        f.use_site(site.url(), u"editor"_s, u"pw"_s);
        const QStringList names = {u"articles_1.txt"_s, u"articles_2.txt"_s};
        for (const QString& name : names)
            f.write_article(name, (name + u"\n<p>本文</p>"_s).toUtf8());
        // No file is named here because the list given to `plan_series` supplies the articles.
        PostingChoices choices = PostingFixture::choices(QString());
        // The year lies far after the 2025 date handed to `plan_series` below. That date is fixed
        // so that the plan does not depend on the clock.
        choices.y = u"2099"_s;
        choices.english_slug = true;
        choices.generate_excerpt = true;
        QStringList told;
        std::mutex told_mutex;
        choices.on_post_texts = [&](const QString& file_name, const PostTexts& texts) {
            const std::lock_guard lock(told_mutex);
            told << file_name + u" "_s + texts.slug;
        };
        SeriesPlanning planning = plan_series(choices, names, 0, 2, 1, IntervalUnit::days,
                                              QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        // The plan is optional and must be checked before the next line takes it. After the move,
        // `planning.plan` is not to be used again.
        QVERIFY(planning.plan);
        post_series(f.app->context(), std::move(*planning.plan));
        WAIT_FOR_POSTING_RUNS(f);

        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 2u);
        // Both posts carry the same slug because the script gives the same answer each time and
        // `FakeSite` echoes it without making it unique.
        for (const RecordedRequest& post : posts) {
            const Json body = Json::parse(post.body);
            QCOMPARE(body.value("slug", ""), std::string("series-post"));
            QCOMPARE(body.value("excerpt", ""), std::string("連載の要約。"));
        }
        // The order of the reports follows the order of the names. The extra parentheses keep the
        // commas of the list from being read as further macro arguments.
        QCOMPARE(told, (QStringList{u"articles_1.txt series-post"_s, u"articles_2.txt series-post"_s}));
        // Two posts with two requests each. A translation for either would raise the count.
        QCOMPARE(chats(ai.llm).size(), 4u);
    }

    // --- The dialog --------------------------------------------------------------------------

    void check_boxes_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("on_at_first");
        QTest::newRow("english slug")
            << u"english_slug"_s << u"英語スラッグ"_s << u"WP_ENGLISH_SLUG"_s << false;
        QTest::newRow("excerpt") << u"excerpt"_s << u"抜粋を生成"_s << u"WP_GENERATE_EXCERPT"_s << false;
        // The only one of the three that starts switched on, so its click below switches it off.
        QTest::newRow("alt text") << u"alt_text"_s << u"代替テキスト"_s << u"WP_IMAGE_ALT_TEXT"_s << true;
    }
    // Follows a setting all the way round: its initial state, one click, the saved file, and a
    // second dialog that has to read it back.
    void check_boxes() {
        QFETCH(QString, box);
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(bool, on_at_first);
        PostingFixture f;
        PostingDialog* d = open_posting_dialog(f);
        QVERIFY(d);
        QCheckBox* check = box_named(d, box);
        QCOMPARE(check->text(), label);
        QCOMPARE(check->accessibleName(), label);
        QCOMPARE(check->isChecked(), on_at_first);
        QTest::mouseClick(check, Qt::LeftButton);
        d->ui().save_button->click();
        const Json saved = Json::parse(read_bytes(f.path(u"config.json"_s)).toStdString());
        // The type is checked apart from the value, so that a setting written as the text "true"
        // or as a number does not pass.
        QVERIFY(saved.at(key.toStdString()).is_boolean());
        QCOMPARE(saved.at(key.toStdString()).get<bool>(), !on_at_first);
        // The window around the dialog is closed first, so the next dialog has to take its state
        // from the settings and not from the one just changed.
        qobject_cast<QWidget*>(d->parent())->close();
        PostingDialog* again = open_posting_dialog(f);
        QVERIFY(again);
        QCOMPARE(box_named(again, box)->isChecked(), !on_at_first);
    }

    // The run tells the dialog what it made; the line under the article follows the selection.
    void the_preview_shows_what_the_run_made() {
        FakeSite site;
        PostingFixture f;
        AiFakes ai(f);
        follow_script(ai.llm, {200, u"Lake Morning"_s, 200, u"湖の朝の景色。"_s});
        f.use_site(site.url(), u"editor"_s, u"pw"_s);
        f.write_article(u"articles_1.txt"_s, "湖の朝\n<p>本文</p>");
        f.write_article(u"articles_2.txt"_s, "別の記事\n<p>本文</p>");
        PostingDialog* d = pick_article(f, u"articles_1.txt"_s);
        QVERIFY(d);
        // `isHidden` tells whether the label itself was hidden, whereas `isVisible` would also be
        // false whenever a parent window is not shown.
        QVERIFY(d->ui().post_texts_label->isHidden());
        // Both boxes start off in a fresh settings store, so a single click switches each on.
        QTest::mouseClick(d->ui().english_slug_box, Qt::LeftButton);
        QTest::mouseClick(d->ui().excerpt_box, Qt::LeftButton);
        d->ui().post_button->click();
        WAIT_FOR_POSTING_RUNS(f);

        QCOMPARE(d->ui().post_texts_label->text(), u"🔗 スラッグ: lake-morning\n📝 抜粋: 湖の朝の景色。"_s);
        QVERIFY(!d->ui().post_texts_label->isHidden());
        // No run was made for this article, so the line must go away and not keep the texts of the
        // other one.
        d->ui().article_picker->setCurrentIndex(d->ui().article_picker->findText(u"articles_2.txt"_s));
        QVERIFY(d->ui().post_texts_label->isHidden());
        // Going back brings the line up again without a new run, so the dialog has to remember the
        // texts by article.
        d->ui().article_picker->setCurrentIndex(d->ui().article_picker->findText(u"articles_1.txt"_s));
        QVERIFY(!d->ui().post_texts_label->isHidden());
        const Json body = Json::parse(site.requests("POST", "/wp-json/wp/v2/posts")[0].body);
        QCOMPARE(body.at("slug").get<std::string>(), std::string("lake-morning"));
    }

    // --- On the real WordPress ---------------------------------------------------------------

    // Read back from the site: the slug, the excerpt as stored, the picture's alternative text.
    // A generated picture reuses the keyword's translation for the slug rather than asking twice;
    // an existing media item keeps what the site has.
    void finished_post_on_the_real_site_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("alt_text");
        QTest::addColumn<QString>("expected_alt"); // {title}: the article's title
        QTest::newRow("chosen file") << u"select"_s << true << u"{title}"_s;
        QTest::newRow("generated picture") << u"ai"_s << true << u"{title}"_s;
        // This text is put on the media item before the run, and finding it afterwards shows that
        // the run left it alone.
        QTest::newRow("existing media") << u"default"_s << true << u"サイトの説明"_s;
        QTest::newRow("alt text off") << u"select"_s << false << QString();
    }
    void finished_post_on_the_real_site() {
        // Provides the `wordpress` object that the rest of the function uses for its address, its
        // login and its read-back requests.
        REQUIRE_TEST_WORDPRESS(wordpress);
        QFETCH(QString, mode);
        QFETCH(bool, alt_text);
        QFETCH(QString, expected_alt);
        PostingFixture f;
        AiFakes ai(f);
        // The name is unique because the site may hold posts from earlier runs: a slug already in
        // use would come back with a suffix and fail the comparison. The expected slug is made
        // with the same parser the run applies to the model's answer.
        const QString unique = unique_name(u"Lake Morning"_s);
        const QString slug = ::slug_from_answer(unique);
        follow_script(ai.llm, {200, unique, 200, u"「湖の朝を歩く。」"_s});
        f.use_site(wordpress);
        const QString title = unique_name(u"湖の朝"_s);
        f.write_table({{u"41"_s, QString(), u"湖"_s, QString()}});
        f.write_article(u"articles_41.txt"_s, (title + u"\n<p>本文</p>"_s).toUtf8());
        PostingChoices choices = PostingFixture::choices(u"articles_41.txt"_s, u"publish"_s, mode);
        choices.english_slug = true;
        choices.generate_excerpt = true;
        choices.image_alt_text = alt_text;
        if (mode == u"select"_s)
            choices.sel_path = write_bytes(f.path(u"photo.png"_s), rendered_picture());
        std::optional<long long> existing;
        // The item must be on the site before the run starts. Its unique file name goes into the
        // settings, so the run's search finds this item and not a similar one.
        if (mode == u"default"_s) {
            const WpSite site = wp_site(wordpress.url, wordpress.user, wordpress.app_password);
            const QString stem = unique_name(u"existing-thumb"_s);
            existing = upload_media(write_bytes(f.path(stem + u".png"_s), rendered_picture()), site,
                                    [](const QString&) {});
            QVERIFY(existing);
            // The call gives back something that tests as true when it fails, hence the negation.
            QVERIFY(!set_media_alt_text(site, *existing, expected_alt));
            f.app->settings().set("DEFAULT_THUMBNAIL", (stem + u".png"_s).toStdString());
        }
        f.post(choices);
        WAIT_FOR_POSTING_RUNS(f);

        const QString log = f.messages().join(u'\n');
        QVERIFY2(f.posted_ids().size() == 1, qPrintable(log));
        // `context=edit` is needed to get the excerpt as stored; otherwise WordPress returns only
        // the rendered HTML.
        const Json post = wordpress.get(u"/wp/v2/posts/%1"_s.arg(f.posted_ids()[0]), {{"context", "edit"}});
        QCOMPARE(text_at(post, "slug"), slug);
        QCOMPARE(text_at(post, "excerpt"), u"湖の朝を歩く。"_s);
        const long long featured = post.at("featured_media").get<long long>();
        // WordPress uses 0 for a post without a featured image.
        QVERIFY(featured > 0);
        if (existing)
            QCOMPARE(featured, *existing);
        const Json media = wordpress.get(u"/wp/v2/media/%1"_s.arg(featured), {{"context", "edit"}});
        // The replacement changes a string in place, so it works on a copy. Rows without the
        // `{title}` marker pass through unchanged.
        QCOMPARE(text_at(media, "alt_text"), QString(expected_alt).replace(u"{title}"_s, title));
        QVERIFY2(f.messages().contains(u"🔗 [WP] スラッグ: "_s + slug), qPrintable(log));

        std::vector<QString> prompts;
        for (const RecordedRequest& request : chats(ai.llm))
            prompts.push_back(prompt_of(request));
        // Searched for by its word and not taken by position, since the prompts begin with a
        // translation when the picture is generated.
        const auto slug_prompt = std::find_if(prompts.begin(), prompts.end(),
                                              [](const QString& p) { return p.contains(u"スラッグ"_s); });
        QVERIFY(slug_prompt != prompts.end());
        const bool translated = mode == u"ai"_s;
        // Checks both directions: the translation has to end the slug prompt for a generated
        // picture and must be absent in the other modes.
        QCOMPARE(slug_prompt->endsWith(u"\nキーワードの英訳: hot spring"_s), translated);
        // The translation, when the picture needed one, the slug and the excerpt: nothing twice.
        QCOMPARE(prompts.size(), translated ? 3u : 2u);
    }

    // A slug the site already has: WordPress makes it unique, and the log says which it kept.
    void a_taken_slug_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        PostingFixture f;
        AiFakes ai(f);
        const QString slug = ::slug_from_answer(unique_name(u"Taken Slug"_s));
        follow_script(ai.llm, {200, slug, 200, u"要約。"_s});
        f.use_site(wordpress);
        f.write_article(u"articles_1.txt"_s, (unique_name(u"一つ目"_s) + u"\nbody"_s).toUtf8());
        f.write_article(u"articles_2.txt"_s, (unique_name(u"二つ目"_s) + u"\nbody"_s).toUtf8());
        // The wait sits inside the loop so that the first post is on the site, holding the slug,
        // before the second one asks for it. It also fixes the order of the IDs compared below.
        for (const QString& file_name : {u"articles_1.txt"_s, u"articles_2.txt"_s}) {
            // Mode `none` leaves out the picture. The excerpt stays off, so the excerpt in the
            // script is not asked for.
            PostingChoices choices = PostingFixture::choices(file_name, u"publish"_s, u"none"_s);
            choices.english_slug = true;
            f.post(choices);
            WAIT_FOR_POSTING_RUNS(f);
        }

        const QList<long long> ids = f.posted_ids();
        QVERIFY2(ids.size() == 2, qPrintable(f.messages().join(u'\n')));
        QCOMPARE(text_at(wordpress.get(u"/wp/v2/posts/%1"_s.arg(ids[0]), {{"context", "edit"}}), "slug"),
                 slug);
        // WordPress appends `-2` to the second use of a slug. The model gave the same answer for
        // both articles, so the difference can only come from the site.
        QCOMPARE(text_at(wordpress.get(u"/wp/v2/posts/%1"_s.arg(ids[1]), {{"context", "edit"}}), "slug"),
                 slug + u"-2"_s);
        const QStringList kept = f.messages().filter(u"🔗 [WP] "_s);
        // The first line reports a slug kept as sent, the second a slug the site changed. One
        // `arg` call fills both places marked `%1`.
        QCOMPARE(kept,
                 (QStringList{u"🔗 [WP] スラッグ: "_s + slug,
                              u"🔗 [WP] スラッグ %1 は使用済みのため、サイトは %1-2 にしました"_s.arg(slug)}));
    }
};

// Creates the application object the widgets need and runs the slots. The include below brings in
// the moc output, which is required because a class with `Q_OBJECT` is defined in a source file
// and not in a header.
QTEST_MAIN(TestFinishedPosts)
#include "tst_finished_posts.moc"
