/*
 * Checks the slug, the excerpt and the picture's alternative text that go with a post. The first
 * tests call the two cleaning functions directly on sample answers. The next ones make whole
 * posting runs against a scripted site and scripted AI answers, then compare the request body, the
 * log lines, the callback and the prompts. The last ones post to a test WordPress and read the
 * stored post back, so their titles and slugs have to be unique. Throughout, a text that could not
 * be made is left out and the post still goes out.
 */
#include "fakes/scripted_http_server.h"
#include "support/ai_fakes.h"
#include "support/file_helpers.h"
#include "support/post_text_fakes.h"
#include "support/posting_run_fixture.h"

#include "wordpress/post_series.h"
#include "wordpress/slug_and_excerpt.h"
#include "wordpress/wp_rest_client.h"

#include <QTest>

#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::json;

// Reads a text field whichever shape the site gives it: slug and alt_text are plain strings, while
// excerpt is an object whose raw member holds the text before rendering. WordPress includes raw
// only for context=edit, so the request has to ask for that. A missing field or a missing raw
// makes at() throw.
QString text_at(const Json& post, const char* field) {
    const Json& value = post.at(field);
    return QString::fromStdString(value.is_object() ? value.at("raw").get<std::string>()
                                                    : value.get<std::string>());
}

} // namespace

// Qt Test runs a slot once for each row its _data partner adds, and QFETCH looks a column up by
// name and type. A column renamed or retyped in one of the two has to change in the other as well.
class TestFinishedPosts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- How an answer becomes a slug or an excerpt -------------------------------------------

    void slug_from_answer_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("slug");
        QTest::newRow("already a slug") << u"hakone-hot-spring"_s << u"hakone-hot-spring"_s;
        QTest::newRow("words and marks") << u"Hakone Hot Spring!"_s << u"hakone-hot-spring"_s;
        // The blank line is skipped and a single line is used, so "more" adds nothing. The quotes
        // go, while the underscore and the space each become a hyphen.
        QTest::newRow("first non-blank line, quoted")
            << u"\n  \"Hakone_Onsen Guide\"\nmore"_s << u"hakone-onsen-guide"_s;
        // An accented letter falls back to its base letter. An apostrophe vanishes instead of
        // separating, which gives cremes and not creme-s.
        QTest::newRow("accents and apostrophes") << u"Café Crème's Day"_s << u"cafe-cremes-day"_s;
        QTest::newRow("full-width") << u"ＨＡＫＯＮＥ　２０２５"_s << u"hakone-2025"_s;
        QTest::newRow("hyphens at the ends and in runs") << u"--a__b--"_s << u"a-b"_s;
        // Japanese text acts as a separator like any mark: the run " の温泉 " between the two words
        // shrinks to one hyphen, and the leading 箱根 leaves none.
        QTest::newRow("Japanese between words") << u"箱根 hakone の温泉 onsen"_s << u"hakone-onsen"_s;
        // With no usable letter left the slug is empty, which a posting run treats as having no
        // slug at all.
        QTest::newRow("all Japanese") << u"箱根の温泉"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        // The limit is 60 characters. Ten times "alpha-" is exactly 60 and ends in a hyphen, so
        // the expected slug is those 60 without the last one, 59 characters.
        QTest::newRow("300 characters, cut at a hyphen")
            << u"alpha-"_s.repeated(50) << u"alpha-"_s.repeated(10).chopped(1);
        // The word ends exactly at the limit: the hyphen has index 60, so all 60 letters stay and
        // nothing is cut back to an earlier word.
        QTest::newRow("hyphen at 60") << u"x"_s.repeated(60) + u"-tail"_s << u"x"_s.repeated(60);
        QTest::newRow("300 characters, no hyphen") << u"a"_s.repeated(300) << u"a"_s.repeated(60);
        // The limit falls inside the long word, so the cut goes back to the only hyphen, even
        // though just two characters remain. The row above has no hyphen to go back to and is cut
        // hard at 60.
        QTest::newRow("one long word after a short one") << u"go "_s + u"b"_s.repeated(100) << u"go"_s;
        // A chatty model puts its slug below a line of its own, often in a fence.
        QTest::newRow("below an introduction, fenced")
            << u"Here's a slug for your post:\n\n```\ncat-care-tips\n```"_s << u"cat-care-tips"_s;
        QTest::newRow("a fence alone") << u"```\ncat-care-tips\n```"_s << u"cat-care-tips"_s;
        // The word after the opening fence names a language and must not become the slug. The
        // fence here has four backticks, so its length is not fixed at three.
        QTest::newRow("a fence with a language, words inside")
            << u"````text\nCat Care Tips\n````"_s << u"cat-care-tips"_s;
        // Taking the first non-blank line would give sure-the-slug. A line wrapped whole in code
        // or bold marks wins over the plain lines around it, and nested marks are peeled off
        // together.
        QTest::newRow("below an introduction, in code and bold")
            << u"Sure! The slug:\n**`cat-care-tips`**\nHope it helps."_s << u"cat-care-tips"_s;
        QTest::newRow("code in one line") << u"Slug below.\n```cat-care-tips```"_s << u"cat-care-tips"_s;
        // The second line opens with a backtick and closes with an asterisk, so it does not count
        // as marked. The choice falls back to the first non-blank line.
        QTest::newRow("marks that do not pair are words") << u"Cat Care\n`cat-care-tips*"_s << u"cat-care"_s;
    }
    void slug_from_answer() {
        QFETCH(QString, answer);
        QFETCH(QString, slug);
        // The leading :: is needed: the slot has the same name as the function under test and
        // would hide it.
        QCOMPARE(::slug_from_answer(answer), slug);
    }

    void excerpt_from_answer_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("excerpt");
        QTest::newRow("plain") << u"箱根の温泉を紹介します。"_s << u"箱根の温泉を紹介します。"_s;
        QTest::newRow("corner brackets")
            << u" 「箱根の温泉を紹介します。」\n"_s << u"箱根の温泉を紹介します。"_s;
        // Quotes come off layer by layer: first the straight pair, then the 『』 inside it.
        QTest::newRow("nested quotes") << u"\"『湯の町』\""_s << u"湯の町"_s;
        QTest::newRow("curly quotes") << u"“A short guide.”"_s << u"A short guide."_s;
        // The text starts with 「 and ends with 」, but these two belong to different pairs.
        // Removing them would leave A」と「B.
        QTest::newRow("quotes inside only") << u"「A」と「B」"_s << u"「A」と「B」"_s;
        QTest::newRow("tags and lines")
            << u"<p>本文の<b>要約</b></p>\n<p>二行目</p>"_s << u"本文の要約 二行目"_s;
        // Read as HTML: signs in text stay, scripts go with their code, entities are decoded.
        QTest::newRow("signs in the text")
            << u"5 < 10 で 20 > 3 という話です。"_s << u"5 < 10 で 20 > 3 という話です。"_s;
        QTest::newRow("a script") << u"<script>alert('x')</script>要約"_s << u"要約"_s;
        // Entities are decoded without a second pass over the tags. Otherwise the decoded <C>
        // would be taken for a tag and disappear.
        QTest::newRow("entities") << u"A &amp; B &lt;C&gt;"_s << u"A & B <C>"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("only quotes") << u"「」"_s << QString();
        QTest::newRow("300 characters") << u"あ"_s.repeated(300) << u"あ"_s.repeated(120);
        // Code points, not UTF-16 units: a pair is never split.
        QTest::newRow("130 emoji") << u"😀"_s.repeated(130) << u"😀"_s.repeated(120);
        // The limit itself is allowed: 120 characters stay whole, and the 300 of an earlier row
        // are cut to 120.
        QTest::newRow("120 exactly") << u"い"_s.repeated(120) << u"い"_s.repeated(120);
    }
    void excerpt_from_answer() {
        QFETCH(QString, answer);
        QFETCH(QString, excerpt);
        QCOMPARE(::excerpt_from_answer(answer), excerpt);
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
        const QString long_slug = u"alpha-"_s.repeated(10).chopped(1);
        // The lines come in the order of the work: slug, excerpt, then the [WP] line about the
        // slug on the site. That last line appears only in the rows where a slug was sent.
        QTest::newRow("both made") << 200 << u"Hakone Hot Springs"_s << 200
                                   << u"「箱根の温泉の魅力を紹介します。」"_s << u"hakone-hot-springs"_s
                                   << u"箱根の温泉の魅力を紹介します。"_s
                                   << QStringList{u"🔗 英語スラッグを生成中..."_s,
                                                  u"🔗 スラッグ: hakone-hot-springs"_s, u"📝 抜粋を生成中..."_s,
                                                  u"📝 抜粋: 箱根の温泉の魅力を紹介します。"_s,
                                                  u"🔗 [WP] スラッグ: hakone-hot-springs"_s};
        // A successful reply without any text still counts as a failure. Each text gets its own
        // warning, and losing the slug does not keep the excerpt from being asked for.
        QTest::newRow("empty answers")
            << 200 << QString() << 200 << QString() << QString() << QString()
            << QStringList{
                   u"🔗 英語スラッグを生成中..."_s,
                   u"⚠️ 英語スラッグを作れなかったため、スラッグなしで投稿します: AIからの応答がありません。"_s,
                   u"📝 抜粋を生成中..."_s,
                   u"⚠️ 抜粋を作れなかったため、抜粋なしで投稿します: AIからの応答がありません。"_s};
        // Here the model did answer, but cleaning left nothing. The warning therefore gives
        // another reason than for an empty answer.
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
        QTest::newRow("slug request refused, excerpt made")
            << 500 << QString() << 200 << u"短い要約。"_s << QString() << u"短い要約。"_s
            << QStringList{
                   u"🔗 英語スラッグを生成中..."_s,
                   u"⚠️ 英語スラッグを作れなかったため、スラッグなしで投稿します: HTTP 500: {\"error\":\"busy\"}"_s,
                   u"📝 抜粋を生成中..."_s, u"📝 抜粋: 短い要約。"_s};
        // The 30 characters are the whole block and the line break after it: 7 for the opening
        // tag, 7 for the first line, 1 for its break, 6 for the second line, 8 for the closing tag
        // and 1 for the last break. The slug is then taken from what follows.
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
        // Declared first and so destroyed last: the site outlives the fixture and the AI fakes
        // that are built after it.
        FinishingSite site;
        PostingRunFixture f;
        AiFakes ai(f);
        // The script is a status and a text for the slug, then a status and a text for the
        // excerpt.
        follow_script(ai.llm, {slug_status, slug_answer, excerpt_status, excerpt_answer});
        f.use_site(site.url(), u"editor"_s, u"pw"_s);
        f.write_table({{u"4"_s, QString(), u"箱根 温泉"_s, QString()}});
        f.write_article(u"articles_4.txt"_s, "<h1>箱根の温泉</h1>\n<p>本文</p>");
        PostingChoices choices = PostingRunFixture::choices(u"articles_4.txt"_s);
        choices.english_slug = true;
        choices.generate_excerpt = true;
        // The callback appends to told under this mutex. The checks further down read it without
        // the lock, which relies on post() returning only when the run is over.
        std::mutex told_mutex;
        std::vector<std::pair<QString, PostTexts>> told;
        choices.on_post_texts = [&](const QString& file_name, const PostTexts& texts) {
            const std::lock_guard lock(told_mutex);
            told.emplace_back(file_name, texts);
        };
        QCOMPARE(f.post(choices).outcome, PostResult::Outcome::posted);

        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 1u);
        // Whatever the model gave, the post went out, with the extras after the fields it
        // always had.
        nlohmann::ordered_json expected = {{"title", "箱根の温泉"}, {"content", "<p>本文</p>"},
                                           {"status", "draft"},     {"categories", Json::array()},
                                           {"tags", Json::array()}, {"date", "2025-03-07T09:05:00"}};
        // Unlike Json, which sorts its keys, ordered_json keeps them as inserted. The comparison
        // below is on the dumped text, so slug has to be added before excerpt. An empty column
        // means the key must be absent, not sent with an empty value.
        if (!slug.isEmpty())
            expected["slug"] = slug.toStdString();
        if (!excerpt.isEmpty())
            expected["excerpt"] = excerpt.toStdString();
        QCOMPARE(QString::fromStdString(posts[0].body), QString::fromStdString(expected.dump()));
        QCOMPARE(f.posted_ids(), QList<long long>{500});

        // Picks the lines about the two texts out of the whole log and keeps their order. The
        // third word is needed because the line about removed reasoning names neither the slug nor
        // the excerpt.
        QStringList about;
        for (const QString& message : f.messages()) {
            if (message.contains(u"スラッグ"_s) || message.contains(u"抜粋"_s) || message.contains(u"推論"_s))
                about << message;
        }
        QCOMPARE(about, lines);
        QCOMPARE(told.size(), 1u);
        QCOMPARE(told[0].first, u"articles_4.txt"_s);
        // The callback gets the cleaned texts, the same ones the site received, and it is called
        // once even when both of them are empty.
        QCOMPARE(told[0].second.slug, slug);
        QCOMPARE(told[0].second.excerpt, excerpt);

        // The slug is asked for from the title and the row's keyword; the excerpt from the article.
        const auto asked = chats(ai.llm);
        // Two requests in every row, also in the one where the slug request got a 500: a refused
        // request is not tried again.
        QCOMPARE(asked.size(), 2u);
        QVERIFY(prompt_of(asked[0]).endsWith(u"\nタイトル: 箱根の温泉\nキーワード: 箱根 温泉"_s));
        QVERIFY(prompt_of(asked[1]).endsWith(u"\nタイトル: 箱根の温泉\n<p>本文</p>"_s));
    }

    // A site that will not take the alternative text: one line, and the post goes out with its
    // picture all the same.
    void alt_text_refused() {
        // The status given here is the site's answer to the alternative text. The upload and the
        // post itself still succeed.
        FinishingSite site(403);
        PostingRunFixture f;
        f.use_site(site.url(), u"editor"_s, u"pw"_s);
        f.write_article(u"articles_4.txt"_s, "Title\nbody");
        PostingChoices choices =
            PostingRunFixture::choices(u"articles_4.txt"_s, PostStatus::draft, ImageMode::chosen_file);
        choices.sel_path = write_bytes(f.path(u"photo.png"_s), rendered_picture());
        QCOMPARE(f.post(choices).outcome, PostResult::Outcome::posted);

        // The alternative text goes out in a request of its own, to the media item the upload
        // created. One request means that the refusal is not followed by another try.
        QCOMPARE(site.requests("POST", "/wp-json/wp/v2/media/77").size(), 1u);
        const QStringList messages = f.messages();
        QCOMPARE(
            messages.filter(u"代替テキスト"_s),
            QStringList{
                u"⚠️ [WP] 画像の代替テキストを設定できませんでした (メディア ID:77): 403 - {\"code\":\"no\"}"_s});
        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 1u);
        // The post still points at the uploaded picture, so a failed description does not cost it
        // its featured image.
        QCOMPARE(Json::parse(posts[0].body).at("featured_media").get<int>(), 77);
        QCOMPARE(messages.last(), u"✅ 投稿成功! ID: 500"_s);
    }

    // Each post of a series is one posting run: each gets its own slug and excerpt.
    void a_series_gets_them_too() {
        FinishingSite site;
        PostingRunFixture f;
        AiFakes ai(f);
        // One pair of answers serves both articles: the four requests counted at the end all draw
        // on it, so both posts end up with the same slug and excerpt.
        follow_script(ai.llm, {200, u"Series Post"_s, 200, u"連載の要約。"_s});
        f.use_site(site.url(), u"editor"_s, u"pw"_s);
        const QStringList names = {u"articles_1.txt"_s, u"articles_2.txt"_s};
        for (const QString& name : names)
            f.write_article(name, (name + u"\n<p>本文</p>"_s).toUtf8());
        // No file is named here because the series fills in each article's name from the list
        // given to plan_series.
        PostingChoices choices = PostingRunFixture::choices(QString());
        choices.date = PostDate::typed(u"2099"_s, u"3"_s, u"7"_s, u"9"_s, u"5"_s);
        choices.english_slug = true;
        choices.generate_excerpt = true;
        QStringList told;
        std::mutex told_mutex;
        choices.on_post_texts = [&](const QString& file_name, const PostTexts& texts) {
            const std::lock_guard lock(told_mutex);
            told << file_name + u" "_s + texts.slug;
        };
        // Starts at index 0 and takes 2 articles, 1 day apart. The last argument stands for the
        // current time; fixing it keeps the check for past dates independent of the machine's
        // clock.
        SeriesPlanning planning = plan_series(choices, names, 0, 2, 1, IntervalUnit::days,
                                              QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        // QVERIFY leaves the test when it fails, so the plan is not dereferenced when planning was
        // refused.
        QVERIFY(planning.plan);
        const SeriesResult result = run_series(f.context(), *planning.plan);
        QCOMPARE(result.posts.size(), 2u);
        QVERIFY(!result.stopped());

        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 2u);
        for (const RecordedRequest& post : posts) {
            const Json body = Json::parse(post.body);
            // value() with a default turns a missing key into an empty string, so a lost slug
            // shows up as a failed comparison and not as an exception.
            QCOMPARE(body.value("slug", ""), std::string("series-post"));
            QCOMPARE(body.value("excerpt", ""), std::string("連載の要約。"));
        }
        QCOMPARE(told, (QStringList{u"articles_1.txt series-post"_s, u"articles_2.txt series-post"_s}));
        QCOMPARE(chats(ai.llm).size(), 4u);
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
        // Alternative text is switched on here too, yet the item's own description is expected: a
        // run that reuses a picture must not overwrite it.
        QTest::newRow("existing media") << u"default"_s << true << u"サイトの説明"_s;
        QTest::newRow("alt text off") << u"select"_s << false << QString();
    }
    void finished_post_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        QFETCH(QString, mode);
        QFETCH(bool, alt_text);
        QFETCH(QString, expected_alt);
        PostingRunFixture f;
        AiFakes ai(f);
        const QString unique = unique_name(u"Lake Morning"_s);
        // The expected slug goes through the same cleaning as the model's answer. It has to be
        // unique because WordPress would add a suffix to one already in use, and the comparison
        // below would fail.
        const QString slug = ::slug_from_answer(unique);
        follow_script(ai.llm, {200, unique, 200, u"「湖の朝を歩く。」"_s});
        f.use_site(wordpress);
        const QString title = unique_name(u"湖の朝"_s);
        f.write_table({{u"41"_s, QString(), u"湖"_s, QString()}});
        f.write_article(u"articles_41.txt"_s, (title + u"\n<p>本文</p>"_s).toUtf8());
        PostingChoices choices =
            PostingRunFixture::choices(u"articles_41.txt"_s, PostStatus::publish, image_mode_from_text(mode));
        choices.english_slug = true;
        choices.generate_excerpt = true;
        choices.image_alt_text = alt_text;
        if (mode == u"select"_s)
            choices.sel_path = write_bytes(f.path(u"photo.png"_s), rendered_picture());
        std::optional<long long> existing;
        // Puts a picture with its own description on the site before the run and names its file as
        // the default thumbnail. The run has to find that item again, which the later comparison
        // of featured with existing confirms.
        if (mode == u"default"_s) {
            const WpSite site = wp_site(wordpress.url, wordpress.user, wordpress.app_password);
            const QString stem = unique_name(u"existing-thumb"_s);
            existing = upload_media(write_bytes(f.path(stem + u".png"_s), rendered_picture()), site,
                                    [](const QString&) {});
            QVERIFY(existing);
            // A result that tests false means the text was set, hence the negation.
            QVERIFY(!set_media_alt_text(site, *existing, expected_alt));
            f.store().set("DEFAULT_THUMBNAIL", (stem + u".png"_s).toStdString());
        }
        QCOMPARE(f.post(choices).outcome, PostResult::Outcome::posted);

        const QString log = f.messages().join(u'\n');
        QVERIFY2(f.posted_ids().size() == 1, qPrintable(log));
        const Json post = wordpress.get(u"/wp/v2/posts/%1"_s.arg(f.posted_ids()[0]), {{"context", "edit"}});
        QCOMPARE(text_at(post, "slug"), slug);
        QCOMPARE(text_at(post, "excerpt"), u"湖の朝を歩く。"_s);
        const long long featured = post.at("featured_media").get<long long>();
        QVERIFY(featured > 0);
        if (existing)
            QCOMPARE(featured, *existing);
        const Json media = wordpress.get(u"/wp/v2/media/%1"_s.arg(featured), {{"context", "edit"}});
        // Only the rows holding {title} change; a fixed description or an empty one passes through
        // replace() untouched.
        QCOMPARE(text_at(media, "alt_text"), QString(expected_alt).replace(u"{title}"_s, title));
        QVERIFY2(f.messages().contains(u"🔗 [WP] スラッグ: "_s + slug), qPrintable(log));

        std::vector<QString> prompts;
        for (const RecordedRequest& request : chats(ai.llm))
            prompts.push_back(prompt_of(request));
        // Looks the slug prompt up by its wording, since the number of prompts before it depends
        // on whether a picture had to be generated.
        const auto slug_prompt = std::find_if(prompts.begin(), prompts.end(),
                                              [](const QString& p) { return p.contains(u"スラッグ"_s); });
        QVERIFY(slug_prompt != prompts.end());
        const bool translated = mode == u"ai"_s;
        // The row's keyword is 湖, so "hot spring" can only be the fake's own translation. It must
        // end the slug prompt when a picture was generated and must be missing in the other modes.
        QCOMPARE(slug_prompt->endsWith(u"\nキーワードの英訳: hot spring"_s), translated);
        // The translation, when the picture needed one, the slug and the excerpt: nothing twice.
        QCOMPARE(prompts.size(), translated ? 3u : 2u);
    }

    // A slug the site already has: WordPress makes it unique, and the log says which it kept.
    void a_taken_slug_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        PostingRunFixture f;
        AiFakes ai(f);
        const QString slug = ::slug_from_answer(unique_name(u"Taken Slug"_s));
        // Both runs get the same slug from the model, so the second is bound to meet the one the
        // first has just published.
        follow_script(ai.llm, {200, slug, 200, u"要約。"_s});
        f.use_site(wordpress);
        f.write_article(u"articles_1.txt"_s, (unique_name(u"一つ目"_s) + u"\nbody"_s).toUtf8());
        f.write_article(u"articles_2.txt"_s, (unique_name(u"二つ目"_s) + u"\nbody"_s).toUtf8());
        for (const QString& file_name : {u"articles_1.txt"_s, u"articles_2.txt"_s}) {
            PostingChoices choices = PostingRunFixture::choices(file_name, PostStatus::publish, std::nullopt);
            choices.english_slug = true;
            QCOMPARE(f.post(choices).outcome, PostResult::Outcome::posted);
        }

        const QList<long long> ids = f.posted_ids();
        QVERIFY2(ids.size() == 2, qPrintable(f.messages().join(u'\n')));
        // The first post keeps the slug as asked; the second is stored with -2 added. The expected
        // log lines below follow what the site kept, not what was sent.
        QCOMPARE(text_at(wordpress.get(u"/wp/v2/posts/%1"_s.arg(ids[0]), {{"context", "edit"}}), "slug"),
                 slug);
        QCOMPARE(text_at(wordpress.get(u"/wp/v2/posts/%1"_s.arg(ids[1]), {{"context", "edit"}}), "slug"),
                 slug + u"-2"_s);
        // The [WP] prefix leaves out the lines that only report the model's slug. In the second
        // expected line, arg() fills both places marked %1 with the same slug.
        const QStringList kept = f.messages().filter(u"🔗 [WP] "_s);
        QCOMPARE(kept,
                 (QStringList{u"🔗 [WP] スラッグ: "_s + slug,
                              u"🔗 [WP] スラッグ %1 は使用済みのため、サイトは %1-2 にしました"_s.arg(slug)}));
    }
};

QTEST_MAIN(TestFinishedPosts)
#include "tst_finished_posts.moc"
