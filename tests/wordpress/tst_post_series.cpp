/*
 * Checks a series of scheduled posts from plan to closing report. Planning turns the dialog's
 * choices, a list of articles and an interval into file names and dates, or into a refusal.
 * Running posts them one by one: an article whose title is taken is skipped, a failure ends the
 * series. The report then combines the plan's dates with the results. Most runs go to a test
 * WordPress, and one uses a scripted server that holds a reply back, so that a second run can be
 * started in the middle of a series.
 */
#include "fakes/scripted_http_server.h"
#include "support/file_helpers.h"
#include "support/posting_run_fixture.h"

#include "wordpress/post_series.h"
#include "wordpress/posting_claims.h"
#include "wordpress/wp_rest_client.h"

#include <QTest>

#include <condition_variable>
#include <ctime>
#include <set>

using namespace Qt::StringLiterals;

// Lets the data tables hold PostingChoices in a column. The macro has to stand outside every
// namespace.
Q_DECLARE_METATYPE(PostingChoices)

namespace {

using Json = nlohmann::json;

// Goes through the typed form, so impossible dates such as month 13 can be built too and left for
// the planning to refuse.
PostingChoices dated(int year, int month, int day, int hour, int minute) {
    PostingChoices choices = PostingRunFixture::choices(u"articles_1.txt"_s);
    choices.date = PostDate::typed(QString::number(year), QString::number(month), QString::number(day),
                                   QString::number(hour), QString::number(minute));
    return choices;
}

// A local time is written without an offset, so the rows compare clock times as a user would read
// them.
QStringList shown(const QList<QDateTime>& dates) {
    QStringList texts;
    for (const QDateTime& date : dates)
        texts << date.toString(Qt::ISODate);
    return texts;
}

// Articles 71 to 73, each with a title of its own, and their rows with a category each.
QStringList write_three(PostingRunFixture& f, const QString& unique) {
    QStringList titles;
    QList<KeywordRow> rows;
    for (int id = 71; id <= 73; ++id) {
        titles << u"連載 %1 第%2回"_s.arg(unique).arg(id - 70);
        // Each row gets a category name of its own, so the three articles do not share one. The
        // list of titles returned is in the order of the articles.
        rows.push_back({QString::number(id), unique_name(u"連載カテゴリ"_s), u"猫"_s, QString()});
        f.write_article(u"articles_%1.txt"_s.arg(id), (titles.last() + u"\n<p>本文</p>"_s).toUtf8());
    }
    f.write_table(rows);
    return titles;
}

SeriesPlan three_from(const PostingChoices& choices, int interval) {
    const QStringList names = {u"articles_71.txt"_s, u"articles_72.txt"_s, u"articles_73.txt"_s};
    SeriesPlanning planning = plan_series(choices, names, 0, 3, interval, IntervalUnit::hours,
                                          QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    // Aborts the whole test program, since QVERIFY returns without a value and cannot be used in a
    // function that has to return a plan. The fixed current time of 2025 keeps the dates of 2099
    // in the future.
    if (!planning.plan)
        qFatal("%s", qPrintable(planning.refusal));
    return *planning.plan;
}

// Three posts two hours apart, at eight minutes past: hour 7 gives 07:08, 09:08 and 11:08. The
// check for titles already on the site is on.
SeriesPlan three_from(int hour) {
    PostingChoices choices = dated(2099, 5, 6, hour, 8);
    choices.duplicate_check = true;
    return three_from(choices, 2);
}

// The IDs of the site's posts in any status whose raw title is `title`.
QList<long long> posts_titled(const TestWordPress& wordpress, const QString& title) {
    // The site's search is loose and may return other posts as well, so the exact raw title is
    // compared afterwards. The status "any" brings in scheduled posts, and context=edit is needed
    // for raw. At most 100 hits are looked at.
    const Json posts = wordpress.get(u"/wp/v2/posts"_s, {{"search", title_search_text(title).toStdString()},
                                                         {"status", "any"},
                                                         {"context", "edit"},
                                                         {"per_page", "100"}});
    QList<long long> ids;
    for (const Json& post : posts) {
        if (QString::fromStdString(post.at("title").at("raw").get<std::string>()) == title)
            ids << post.at("id").get<long long>();
    }
    return ids;
}

} // namespace

class TestPostSeries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A local time with clock changes, in spring and in autumn.
    void initTestCase() {
        // Qt Test calls this slot once before all others. The zone has to be set before local
        // times are made, and tzset() makes the C library take up the changed variable.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void planning_data() {
        QTest::addColumn<PostingChoices>("choices");
        QTest::addColumn<int>("first_index");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QString>("refusal");
        const int hours = int(IntervalUnit::hours);
        const int days = int(IntervalUnit::days);
        // The first index 1 is b.txt. The dates step by calendar day from 30 January over the
        // month's end to 1 February.
        QTest::newRow("daily, across a month's end")
            << dated(2099, 1, 30, 9, 5) << 1 << 3 << 1 << days
            << QStringList{u"b.txt"_s, u"c.txt"_s, u"d.txt"_s}
            << QStringList{u"2099-01-30T09:05:00"_s, u"2099-01-31T09:05:00"_s, u"2099-02-01T09:05:00"_s}
            << QString();
        QTest::newRow("every 12 hours, across midnight")
            << dated(2099, 12, 31, 18, 0) << 0 << 3 << 12 << hours
            << QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}
            << QStringList{u"2099-12-31T18:00:00"_s, u"2100-01-01T06:00:00"_s, u"2100-01-01T18:00:00"_s}
            << QString();
        // 2096 is a leap year: three days after 26 February is the 29th, and three more lead to 3
        // March.
        QTest::newRow("every 3 days, across a leap day")
            << dated(2096, 2, 26, 23, 59) << 0 << 3 << 3 << days
            << QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}
            << QStringList{u"2096-02-26T23:59:00"_s, u"2096-02-29T23:59:00"_s, u"2096-03-03T23:59:00"_s}
            << QString();
        QTest::newRow("one post") << dated(2099, 2, 28, 0, 0) << 3 << 1 << 5 << days
                                  << QStringList{u"d.txt"_s} << QStringList{u"2099-02-28T00:00:00"_s}
                                  << QString();
        QTest::newRow("a date in the past")
            << dated(2020, 1, 1, 0, 0) << 0 << 2 << 1 << days << QStringList{} << QStringList{}
            << u"❌ 連続予約投稿: 投稿日時 2020-01-01 00:00 が過去です。未来の日時を指定してください。"_s;
        // The start equals the fixed current time in planning(), 12:00 on 15 June 2030. It is
        // refused as past, so a start has to be strictly later.
        QTest::newRow("now is not the future")
            << dated(2030, 6, 15, 12, 0) << 0 << 2 << 1 << days << QStringList{} << QStringList{}
            << u"❌ 連続予約投稿: 投稿日時 2030-06-15 12:00 が過去です。未来の日時を指定してください。"_s;
        // Shared by the four rows below. Month 13 and 30 February get through PostDate::typed,
        // which only asks for whole numbers, so plan_series has to test the calendar itself.
        const QString not_a_date = u"❌ 連続予約投稿: 投稿日時が正しい日時ではありません。"_s;
        QTest::newRow("month 13") << dated(2099, 13, 1, 0, 0) << 0 << 2 << 1 << days << QStringList{}
                                  << QStringList{} << not_a_date;
        QTest::newRow("30 February") << dated(2099, 2, 30, 0, 0) << 0 << 2 << 1 << days << QStringList{}
                                     << QStringList{} << not_a_date;
        // The year stays "99" in the date's text, which is not accepted as a full date, so the
        // series is refused instead of landing in some other century.
        PostingChoices two_digit_year = dated(2099, 1, 1, 0, 0);
        two_digit_year.date = PostDate::typed(u"99"_s, u"1"_s, u"1"_s, u"0"_s, u"0"_s);
        QTest::newRow("a two-digit year")
            << two_digit_year << 0 << 2 << 1 << days << QStringList{} << QStringList{} << not_a_date;
        PostingChoices letters = dated(2099, 1, 1, 0, 0);
        letters.date = PostDate::typed(u"2099"_s, u"1"_s, u"1"_s, u"0"_s, u"xx"_s);
        QTest::newRow("a minute in letters")
            << letters << 0 << 2 << 1 << days << QStringList{} << QStringList{} << not_a_date;
        // Counting from index 2 leaves c.txt and d.txt, two articles for a count of three. The
        // whole series is refused; it is not shortened to fit.
        QTest::newRow("past the last article")
            << dated(2099, 1, 1, 0, 0) << 2 << 3 << 1 << days << QStringList{} << QStringList{}
            << u"❌ 連続予約投稿: 選択した記事から数えて 2件しかありません（件数: 3）。"_s;
    }
    void planning() {
        QFETCH(PostingChoices, choices);
        QFETCH(int, first_index);
        QFETCH(int, count);
        QFETCH(int, interval);
        QFETCH(int, unit);
        QFETCH(QStringList, files);
        QFETCH(QStringList, dates);
        QFETCH(QString, refusal);
        const QStringList names = {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s, u"d.txt"_s};
        const SeriesPlanning planning =
            plan_series(choices, names, first_index, count, interval, IntervalUnit(unit),
                        QDateTime(QDate(2030, 6, 15), QTime(12, 0)));
        // Planning gives either a plan or a refusal, so the refusal text is empty exactly when
        // there is a plan.
        QCOMPARE(planning.refusal, refusal);
        QCOMPARE(planning.plan.has_value(), refusal.isEmpty());
        if (!planning.plan)
            return;
        QCOMPARE(planning.plan->file_names, files);
        QCOMPARE(shown(planning.plan->dates), dates);
        // Scheduled, whatever the dialog's status; the rest as the dialog gave it.
        QVERIFY(planning.plan->choices.status == PostStatus::future);
        QCOMPARE(planning.plan->choices.img_mode, choices.img_mode);
        QCOMPARE(planning.plan->choices.use_overlay, choices.use_overlay);
    }

    // Three posts two hours apart: WordPress holds them as scheduled, at those dates.
    void a_series_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        PostingRunFixture f;
        f.use_site(wordpress);
        const QStringList titles = write_three(f, unique_name(u"猫"_s));
        const SeriesPlan plan = three_from(7);
        const SeriesResult result = run_series(f.context(), plan);

        const QList<long long> ids = f.posted_ids();
        QVERIFY2(ids.size() == 3, qPrintable(f.messages().join(u'\n')));
        const QStringList dates = {u"2099-05-06T07:08:00"_s, u"2099-05-06T09:08:00"_s,
                                   u"2099-05-06T11:08:00"_s};
        for (int i = 0; i < 3; ++i) {
            // Asks in the edit context so that the title comes back raw, without the changes
            // WordPress makes when it renders one.
            const Json post = wordpress.get(u"/wp/v2/posts/%1"_s.arg(ids[i]), {{"context", "edit"}});
            QCOMPARE(QString::fromStdString(post.at("title").at("raw").get<std::string>()), titles[i]);
            QCOMPARE(post.at("status").get<std::string>(), std::string("future"));
            QCOMPARE(QString::fromStdString(post.at("date").get<std::string>()), dates[i]);
            QCOMPARE(post.at("categories").size(), 1u);
        }
        // Holds the article number of the last post made, not the site's post ID.
        QCOMPARE(f.store().text("LAST_POSTED_ID"), u"73"_s);
        QCOMPARE(result.posts.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(result.posts[i].outcome, PostResult::Outcome::posted);
            QCOMPARE(result.posts[i].title, titles[i]);
            QCOMPARE(result.posts[i].post_id, QString::number(ids[i]));
        }
        // The report takes its dates from the plan and its titles from the results, so both must
        // describe the same series in the same order.
        const std::optional<SeriesReport> report = series_report(plan, result);
        QVERIFY(report);
        QVERIFY(!report->stopped);
        QCOMPARE(report->title, u"成功"_s);
        QCOMPARE(report->text, u"予約投稿完了: 3件\n%1（2099-05-06 07:08）\n%2（2099-05-06 09:08）\n"
                               u"%3（2099-05-06 11:08）"_s.arg(titles[0], titles[1], titles[2]));
        const QStringList messages = f.messages();
        QCOMPARE(messages.first(),
                 u"🚀 連続予約投稿を開始します: 3件（2時間ごと、最初は 2099-05-06 07:08）"_s);
        QCOMPARE(messages.last(), u"✨ 連続予約投稿が終了しました: 3件中 3件を予約しました"_s);
        // The prefix articles_7 fits all three files, so this counts one start line for each
        // posting run.
        QCOMPARE(messages.filter(u"🚀 投稿プロセスを開始しました: articles_7"_s).size(), 3);
    }

    // Hours apart across a change of the clocks, each post keeps its place on the site (whose time
    // zone is UTC): none lands on another in the hour autumn repeats, none drifts in spring. A
    // series within one offset sends its local times as ever, and the site reads them as its own.
    void a_series_across_a_change_of_the_clocks_data() {
        QTest::addColumn<PostingChoices>("first");
        QTest::addColumn<QStringList>("stored_gmt");
        // Berlin is two hours ahead in May, yet 01:30 is stored as 01:30 UTC: within one offset
        // the local time is sent, and the site takes it for its own.
        QTest::newRow("no change") << dated(2099, 5, 6, 1, 30)
                                   << QStringList{u"2099-05-06T01:30:00"_s, u"2099-05-06T02:30:00"_s,
                                                  u"2099-05-06T03:30:00"_s};
        // The first post is at 01:30 winter time, which is 00:30 UTC. An hour later Berlin already
        // shows 03:30, since 02:30 does not exist that night. Only UTC times keep the posts an
        // hour apart.
        QTest::newRow("summer time begins")
            << dated(2099, 3, 29, 1, 30)
            << QStringList{u"2099-03-29T00:30:00"_s, u"2099-03-29T01:30:00"_s, u"2099-03-29T02:30:00"_s};
        // 01:30 summer time is 23:30 UTC on the day before. The second and third post both fall on
        // 02:30 in Berlin, once before and once after the change, so local times would put them on
        // the same minute.
        QTest::newRow("summer time ends")
            << dated(2099, 10, 25, 1, 30)
            << QStringList{u"2099-10-24T23:30:00"_s, u"2099-10-25T00:30:00"_s, u"2099-10-25T01:30:00"_s};
    }
    void a_series_across_a_change_of_the_clocks() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        QFETCH(PostingChoices, first);
        QFETCH(QStringList, stored_gmt);
        PostingRunFixture f;
        f.use_site(wordpress);
        write_three(f, unique_name(u"時計"_s));
        QVERIFY(!run_series(f.context(), three_from(first, 1)).stopped());

        const QList<long long> ids = f.posted_ids();
        QVERIFY2(ids.size() == 3, qPrintable(f.messages().join(u'\n')));
        QStringList stored;
        for (const long long id : ids) {
            const Json post = wordpress.get(u"/wp/v2/posts/%1"_s.arg(id), {{"context", "edit"}});
            QCOMPARE(post.at("status").get<std::string>(), std::string("future"));
            stored << QString::fromStdString(post.at("date_gmt").get<std::string>());
        }
        for (int i = 1; i < 3; ++i) {
            // The site writes date_gmt without an offset. Without the added Z it would be read as
            // Berlin time, and the gap across a change of the clocks would come out wrong.
            const QDateTime before = QDateTime::fromString(stored[i - 1] + u'Z', Qt::ISODate);
            const QDateTime after = QDateTime::fromString(stored[i] + u'Z', Qt::ISODate);
            QVERIFY2(before.secsTo(after) == 3600, qPrintable(stored.join(u", ")));
        }
        QCOMPARE(stored, stored_gmt);
    }

    // Two series started together over the same articles: each article is scheduled once, whatever
    // the order in which their runs reach it.
    void two_series_at_once_on_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        PostingRunFixture f;
        f.use_site(wordpress);
        const QStringList titles = write_three(f, unique_name(u"同時"_s));
        const RunContext context = f.context();
        // Both series are started before either result is waited for, so their runs can overlap.
        // Each worker has its own copy of the context.
        std::future<SeriesResult> one = on_worker([context] { return run_series(context, three_from(9)); });
        std::future<SeriesResult> other = on_worker([context] { return run_series(context, three_from(9)); });
        const SeriesResult first = one.get();
        const SeriesResult second = other.get();

        // Three IDs for six attempts. The titles are then counted on the site itself, so a second
        // copy would be found there as well.
        QVERIFY2(f.posted_ids().size() == 3, qPrintable(f.messages().join(u'\n')));
        for (const QString& title : titles)
            QCOMPARE(posts_titled(wordpress, title).size(), 1);
        // What one series scheduled, the other left out.
        for (int i = 0; i < 3; ++i) {
            // A set forgets which series won and merges equal outcomes. Two posts or two refusals
            // would leave a single element and fail the comparison.
            const std::set<PostResult::Outcome> outcomes = {first.posts[i].outcome, second.posts[i].outcome};
            QVERIFY((outcomes == std::set{PostResult::Outcome::posted, PostResult::Outcome::declined}));
        }
    }

    // A series keeps the titles it has posted until it ends: a single run of an article it has
    // scheduled is refused meanwhile, with the site's check off.
    void a_series_holds_its_titles_to_its_end() {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        std::atomic<int> posts{0};
        // Requests other than creating a post get a plain answer: a GET finds an empty list, so no
        // title or category seems to exist, and anything else is created with ID 9.
        ScriptedHttpServer server([&](const RecordedRequest& request) {
            if (request.method != "POST" || request.path != "/wp-json/wp/v2/posts")
                return scripted_reply(request.method == "GET" ? 200 : 201,
                                      request.method == "GET" ? "[]" : R"({"id":9})");
            // The counter goes up before the wait, so the test can see that the second post has
            // arrived while its reply is still held back. The IDs come out as 601, 602 and 603.
            const int id = 600 + ++posts;
            // The series' second post waits until the test lets it go.
            if (id == 602) {
                std::unique_lock lock(mutex);
                // The condition is tested before sleeping, so a release that comes early is not
                // missed. After 30 seconds the reply goes out anyway, so a failed test cannot
                // block the server for good.
                released.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
            }
            return scripted_reply(201, "{\"id\":" + std::to_string(id) + "}");
        });
        const auto let_go = [&] {
            {
                // The flag changes under the mutex the waiting handler uses. Otherwise the change
                // could fall between its test and its sleep, and the wake-up would be lost.
                std::lock_guard lock(mutex);
                release = true;
            }
            released.notify_all();
        };
        // A shared_ptr runs its deleter even for a null pointer, so the held reply is released
        // however the test ends, also when a check returns early. It is declared after the server
        // and therefore acts before the server is destroyed.
        const std::shared_ptr<void> release_at_exit(nullptr, [&](void*) { let_go(); });
        PostingRunFixture f;
        f.use_site(QString::fromStdString(server.base_url()), u"editor"_s, u"fake app pass 1234"_s);
        const QStringList titles = write_three(f, u"保持"_s);
        const RunContext context = f.context();
        const SeriesPlan plan = three_from(10);
        std::future<SeriesResult> series = on_worker([context, plan] { return run_series(context, plan); });
        // By now article 71 has its answer and article 72 is waiting for one, so the series is
        // certainly still under way.
        QTRY_COMPARE(posts.load(), 2);
        // The series' lines so far are in the log before the single run starts.
        QVERIFY(f.drain_hand_off());

        // Article 71 was posted some time ago, so the refusal comes from the series still holding
        // the title, not from a post in progress.
        QCOMPARE(f.post(PostingRunFixture::choices(u"articles_71.txt"_s)).outcome,
                 PostResult::Outcome::declined);
        QCOMPARE(
            f.messages().last(),
            u"⚠️ [WP] 同じタイトルの記事を別の投稿処理が投稿中のため、投稿を取りやめました: "_s +
                titles[0]);
        let_go();
        const SeriesResult result = series.get();
        // The refused single run left no ID and sent no request to create a post: there are
        // exactly the three of the series. The release at the end of the test does no harm a
        // second time.
        QCOMPARE(f.posted_ids(), (QList<long long>{601, 602, 603}));
        QCOMPARE(server.requests_to("POST", "/wp-json/wp/v2/posts").size(), 3u);
        const std::optional<SeriesReport> report = series_report(plan, result);
        QVERIFY(report);
        QCOMPARE(report->title, u"成功"_s);
    }

    // An article whose title the site already has is left out; one that fails ends the series.
    void a_series_that_does_not_post_everything_data() {
        QTest::addColumn<int>("empty"); // the index of the empty article, or -1 for none
        QTest::newRow("the second is on the site already") << -1;
        QTest::newRow("the second is empty") << 1;
        QTest::newRow("the first is empty") << 0;
    }
    void a_series_that_does_not_post_everything() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        QFETCH(int, empty);
        // With -1 the second title is put on the site as a draft beforehand. Otherwise the chosen
        // article is overwritten with an empty file, index 1 being articles_72.txt.
        const bool duplicate = empty < 0;
        PostingRunFixture f;
        f.use_site(wordpress);
        const QStringList titles = write_three(f, unique_name(u"犬"_s));
        long long existing = 0;
        if (duplicate)
            existing =
                wordpress.post(u"/wp/v2/posts"_s, {{"title", titles[1].toStdString()}, {"status", "draft"}})
                    .value("id", 0LL);
        else
            f.write_article(u"articles_7%1.txt"_s.arg(empty + 1), "");
        const SeriesPlan plan = three_from(8);
        const SeriesResult result = run_series(f.context(), plan);
        const std::optional<SeriesReport> report = series_report(plan, result);

        const QList<long long> ids = f.posted_ids();
        const QStringList messages = f.messages();
        QVERIFY(report);
        // A skipped article does not count as stopping; only a failed one does.
        QCOMPARE(result.stopped(), !duplicate);
        QCOMPARE(report->stopped, !duplicate);
        if (duplicate) {
            QCOMPARE(ids.size(), 2);
            QVERIFY(messages.contains(
                u"⚠️ [WP] 同じタイトルの記事があるため、スキップします（ID: "
                u"%1、下書き）: "
                u"articles_72.txt"_s.arg(existing)));
            QCOMPARE(messages.last(),
                     u"✨ 連続予約投稿が終了しました: 3件中 2件を予約しました（スキップ 1件）"_s);
            QCOMPARE(report->text, u"予約投稿完了: 2件\n%1（2099-05-06 08:08）\n%2（2099-05-06 12:08）"_s.arg(
                                       titles[0], titles[2]));
            QCOMPARE(f.store().text("LAST_POSTED_ID"), u"73"_s);
            // The third keeps its place in the schedule.
            const Json third = wordpress.get(u"/wp/v2/posts/%1"_s.arg(ids[1]), {{"context", "edit"}});
            // The dates are fixed by the plan: 08:08 plus twice two hours is 12:08. The skipped
            // article leaves its slot at 10:08 empty, and the third does not move up.
            QCOMPARE(third.at("date").get<std::string>(), std::string("2099-05-06T12:08:00"));
        } else if (empty == 1) {
            QCOMPARE(ids.size(), 1);
            // Taking the last two lines also shows that nothing is logged after the message about
            // the stop.
            QCOMPARE(
                messages.mid(messages.size() - 2),
                (QStringList{u"❌ ファイルが空です"_s,
                             u"❌ 連続予約投稿を中止しました: articles_72.txt の投稿に失敗しました。残り 1件: "
                             u"articles_73.txt"_s}));
            // No success: it says it stopped, what is scheduled and what is not.
            QCOMPARE(report->title, u"連続予約投稿の中止"_s);
            QCOMPARE(report->text, u"連続予約投稿を中止しました: articles_72.txt の投稿に失敗しました。\n"
                                   u"予約済み: 1件\n%1（2099-05-06 08:08）\n"
                                   u"未予約: 2件\narticles_72.txt（2099-05-06 10:08）\n"
                                   u"articles_73.txt（2099-05-06 12:08）"_s.arg(titles[0]));
            // Only an article that was posted moves this number on, so it stays at 71 after the
            // failure of 72.
            QCOMPARE(f.store().text("LAST_POSTED_ID"), u"71"_s);
            QVERIFY(!messages.contains(u"🚀 投稿プロセスを開始しました: articles_73.txt"_s));
        } else {
            QVERIFY(ids.isEmpty());
            // With nothing posted the box still appears, because a stop has to be told. The failed
            // article is listed as not scheduled along with the two that were never tried.
            QCOMPARE(report->title, u"連続予約投稿の中止"_s);
            QCOMPARE(report->text, u"連続予約投稿を中止しました: articles_71.txt の投稿に失敗しました。\n"
                                   u"予約済み: 0件\n"
                                   u"未予約: 3件\narticles_71.txt（2099-05-06 08:08）\n"
                                   u"articles_72.txt（2099-05-06 10:08）\n"
                                   u"articles_73.txt（2099-05-06 12:08）"_s);
        }
    }

    // The closing box from what the series did: the plan's dates beside each title or file name.
    void report_data() {
        QTest::addColumn<QStringList>("posts"); // each "posted {title}", "declined" or "failed"
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("all scheduled")
            << QStringList{u"posted 一"_s, u"posted 二"_s, u"posted 三"_s} << true << false << u"成功"_s
            << u"予約投稿完了: 3件\n一（2099-05-06 08:08）\n二（2099-05-06 10:08）\n三（2099-05-06 12:08）"_s;
        // A skip is not mentioned when the series ran to its end: the box counts and lists only
        // what was scheduled.
        QTest::newRow("one skipped")
            << QStringList{u"posted 一"_s, u"declined"_s, u"posted 三"_s} << true << false << u"成功"_s
            << u"予約投稿完了: 2件\n一（2099-05-06 08:08）\n三（2099-05-06 12:08）"_s;
        // Two of the three are not scheduled: b.txt, which failed, and c.txt, which has no result
        // because the series ended before it.
        QTest::newRow("stopped at the second")
            << QStringList{u"posted 一"_s, u"failed"_s} << true << true << u"連続予約投稿の中止"_s
            << u"連続予約投稿を中止しました: b.txt の投稿に失敗しました。\n予約済み: 1件\n"
               u"一（2099-05-06 08:08）\n未予約: 2件\nb.txt（2099-05-06 10:08）\nc.txt（2099-05-06 12:08）"_s;
        QTest::newRow("stopped at the first")
            << QStringList{u"failed"_s} << true << true << u"連続予約投稿の中止"_s
            << u"連続予約投稿を中止しました: a.txt の投稿に失敗しました。\n予約済み: 0件\n未予約: 3件\n"
               u"a.txt（2099-05-06 08:08）\nb.txt（2099-05-06 10:08）\nc.txt（2099-05-06 12:08）"_s;
        // Here the skip gets a line of its own, so that the numbers add up to the three articles
        // planned: one scheduled, one skipped, one not scheduled.
        QTest::newRow("skipped, then stopped")
            << QStringList{u"declined"_s, u"posted 二"_s, u"failed"_s} << true << true
            << u"連続予約投稿の中止"_s
            << u"連続予約投稿を中止しました: c.txt の投稿に失敗しました。\n予約済み: 1件\n"
               u"二（2099-05-06 10:08）\nスキップ: 1件\n未予約: 1件\nc.txt（2099-05-06 12:08）"_s;
        // Nothing was scheduled and nothing failed, so there is no box. The two empty texts are
        // not compared, as the test returns before that.
        QTest::newRow("every one skipped") << QStringList{u"declined"_s, u"declined"_s, u"declined"_s}
                                           << false << false << QString() << QString();
    }
    void report() {
        QFETCH(QStringList, posts);
        QFETCH(bool, box);
        QFETCH(bool, stopped);
        QFETCH(QString, title);
        QFETCH(QString, text);
        SeriesPlan plan;
        plan.file_names = {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s};
        // The dates are 08:08, 10:08 and 12:08. All three are set even in rows with fewer results,
        // because the report also lists the articles that were not reached.
        for (int k = 0; k < 3; ++k)
            plan.dates << QDateTime(QDate(2099, 5, 6), QTime(8 + 2 * k, 8));
        SeriesResult result;
        for (const QString& post : posts) {
            PostResult one;
            // The first word picks the outcome, and anything that is neither posted nor declined
            // counts as failed, so a misspelt row would turn into a failure.
            one.outcome = post.startsWith(u"posted"_s)     ? PostResult::Outcome::posted
                          : post.startsWith(u"declined"_s) ? PostResult::Outcome::declined
                                                           : PostResult::Outcome::failed;
            // Takes everything after the first space. "declined" and "failed" have none and get an
            // empty title, which is why the report falls back on the file name.
            one.title = post.section(u' ', 1);
            result.posts.push_back(one);
        }
        // Only outcomes and titles were filled in, so stopped() has to follow from the outcomes
        // alone.
        QCOMPARE(result.stopped(), stopped);
        const std::optional<SeriesReport> report = series_report(plan, result);
        QCOMPARE(report.has_value(), box);
        if (!report)
            return;
        QCOMPARE(report->stopped, stopped);
        QCOMPARE(report->title, title);
        QCOMPARE(report->text, text);
    }
};

QTEST_MAIN(TestPostSeries)
#include "tst_post_series.moc"
