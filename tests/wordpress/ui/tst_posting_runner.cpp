#include "fakes/scripted_http_server.h"
#include "support/posting_fixture.h"

#include "wordpress/post_series.h"

#include <QComboBox>
#include <QTest>
#include <QUrlQuery>

#include <condition_variable>

using namespace Qt::StringLiterals;

namespace {

constexpr auto fake_password = "fake app pass 1234";

// A site whose title searches find a draft with ID 3 and the title searched for while `finds`
// says so, whose post creations answer `post_reply`, and which creates everything else.
struct FakeSite {
    explicit FakeSite(ScriptedReply post_reply = scripted_reply(201, R"({"id":500})"),
                      std::function<bool(int search)> finds = {})
        : server([this, post_reply, finds](const RecordedRequest& request) {
              if (request.method == "GET" && request.path == "/wp-json/wp/v2/posts") {
                  if (!finds || !finds(++searches))
                      return scripted_reply(200, "[]");
                  const QString title = QUrlQuery(QString::fromStdString(request.query))
                                            .queryItemValue(u"search"_s, QUrl::FullyDecoded);
                  const nlohmann::json found = {
                      {{"id", 3}, {"status", "draft"}, {"title", {{"raw", title.toStdString()}}}}};
                  return scripted_reply(200, found.dump());
              }
              if (request.path == "/wp-json/wp/v2/posts")
                  return post_reply;
              return scripted_reply(request.method == "GET" ? 200 : 201,
                                    request.method == "GET" ? "[]" : R"({"id":9})");
          }) {}

    QString url() const { return QString::fromStdString(server.base_url()); }
    std::size_t posts() const { return server.requests_to("POST", "/wp-json/wp/v2/posts").size(); }

    std::atomic<int> searches{0};
    ScriptedHttpServer server;
};

// A plan of three scheduled posts, two hours apart from 2099-05-06 08:08, of articles 71 to 73.
SeriesPlan three_posts() {
    PostingChoices choices = PostingFixture::choices(QString());
    choices.date = PostDate::typed(u"2099"_s, u"5"_s, u"6"_s, u"8"_s, u"8"_s);
    choices.duplicate_check = true;
    SeriesPlanning planning =
        plan_series(choices, {u"articles_71.txt"_s, u"articles_72.txt"_s, u"articles_73.txt"_s}, 0, 3, 2,
                    IntervalUnit::hours, QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    if (!planning.plan)
        qFatal("%s", qPrintable(planning.refusal));
    return *planning.plan;
}

} // namespace

class TestPostingRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A posted article ends with a success box over the main window, still on top; a run that
    // does not post shows none. Either way the window leaves the top once the run is over.
    void closing_box_data() {
        QTest::addColumn<int>("post_status");
        QTest::addColumn<bool>("article");
        QTest::addColumn<bool>("box");
        QTest::newRow("posted") << 201 << true << true;
        QTest::newRow("the post refused") << 500 << true << false;
        QTest::newRow("no article") << 201 << false << false;
    }
    void closing_box() {
        QFETCH(int, post_status);
        QFETCH(bool, article);
        QFETCH(bool, box);
        FakeSite site(scripted_reply(post_status, R"({"id":500})"));
        PostingFixture f;
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        if (article)
            f.write_article(u"articles_4.txt"_s, "<h1>箱根の<b>温泉</b></h1>\n<p>本文</p>");
        f.post(PostingFixture::choices(u"articles_4.txt"_s));
        WAIT_FOR_POSTING_RUNS(f);

        QCOMPARE(f.boxes.size(), box ? 1u : 0u);
        if (box) {
            QCOMPARE(f.boxes[0].title, u"成功"_s);
            QCOMPARE(f.boxes[0].text, u"投稿完了: 箱根の温泉"_s);
            QVERIFY(f.boxes[0].stay_on_top);
        }
        QVERIFY(f.questions.empty());
        QVERIFY(!is_stay_on_top(f.window));
        QCOMPARE(f.app->runs().runs_under_way(), 0);
    }

    // A second run ends while the first is still under way, early or refused because the first
    // is posting its title: the window stays on top until the first one ends too.
    void flag_stays_on_while_any_run_is_under_way_data() {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("line"); // the second run's last line starts so
        QTest::newRow("no article") << u"articles_404.txt"_s << u"❌ ファイルが見つかりません: "_s;
        QTest::newRow("the same title")
            << u"articles_1.txt"_s
            << u"⚠️ [WP] 同じタイトルの記事を別の投稿処理が投稿中のため、投稿を取りやめました: Held"_s;
    }
    void flag_stays_on_while_any_run_is_under_way() {
        QFETCH(QString, second);
        QFETCH(QString, line);
        // The site holds every post answer until the test lets it go.
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        std::atomic<int> held{0};
        ScriptedHttpServer server([&](const RecordedRequest& request) {
            if (request.path != "/wp-json/wp/v2/posts")
                return scripted_reply(200, "[]");
            ++held;
            std::unique_lock lock(mutex);
            released.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
            return scripted_reply(201, R"({"id":1})");
        });
        PostingFixture f;
        f.use_site(QString::fromStdString(server.base_url()), QStringLiteral("editor"),
                   QString::fromLatin1(fake_password));
        f.write_article(QStringLiteral("articles_1.txt"), "Held\nbody");
        const auto let_go = [&] {
            {
                std::lock_guard lock(mutex);
                release = true;
            }
            released.notify_all();
        };
        // Also when the test fails part-way.
        const std::shared_ptr<void> release_at_exit(nullptr, [&](void*) { let_go(); });

        f.post(PostingFixture::choices(QStringLiteral("articles_1.txt")));
        QTRY_COMPARE(held.load(), 1);
        QTRY_VERIFY(is_stay_on_top(f.window));
        f.post(PostingFixture::choices(second));
        QTRY_VERIFY(f.messages().last().startsWith(line));
        QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 1, 20000);
        const auto handed_off = f.mark_hand_off();
        QTRY_VERIFY(handed_off->load());
        QVERIFY(is_stay_on_top(f.window));
        QCOMPARE(f.app->runs().runs_under_way(), 1);

        let_go();
        WAIT_FOR_POSTING_RUNS(f);
        QCOMPARE(f.boxes.size(), 1u);
        QVERIFY(f.boxes[0].stay_on_top);
        QVERIFY(!is_stay_on_top(f.window));
        QCOMPARE(f.app->runs().runs_under_way(), 0);
    }

    // The success box opens while the window is still on top; the flag goes off while the box is
    // up, not once it has been dismissed.
    void flag_goes_off_while_the_success_box_is_open() {
        FakeSite site;
        PostingFixture f;
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        f.write_article(u"articles_1.txt"_s, "T\nbody");
        bool on_top_at_opening = false;
        bool on_top_before_dismissal = true;
        bool box_still_open = false;
        native_dialogs::set_message_box_observer([&](QMessageBox* box) {
            on_top_at_opening = is_stay_on_top(f.window);
            // Once the worker is done it has handed everything over; the marker runs after all of it.
            QDeadlineTimer deadline(60000);
            while (workers_running() > 0 && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const auto handed_off = f.mark_hand_off();
            while (!handed_off->load() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            box_still_open = box->isVisible();
            on_top_before_dismissal = is_stay_on_top(f.window);
            box->button(QMessageBox::Ok)->click();
        });
        f.post(PostingFixture::choices(u"articles_1.txt"_s));
        WAIT_FOR_POSTING_RUNS(f);

        QVERIFY(f.messages().contains(u"✅ 投稿成功! ID: 500"_s));
        QVERIFY(on_top_at_opening);
        QVERIFY(box_still_open);
        QVERIFY(!on_top_before_dismissal);
    }

    // A post with the article's title is on the site: the person is asked in a box over the main
    // window, and "no" ends the run, with a line that says what the site has.
    void duplicate_question_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void duplicate_question() {
        QFETCH(bool, answer);
        FakeSite site(scripted_reply(201, R"({"id":500})"), [](int) { return true; });
        PostingFixture f;
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        f.store().set("LAST_POSTED_ID", "50");
        f.write_article(u"articles_51.txt"_s, "猫の話\n<p>本文</p>");
        PostingChoices choices = PostingFixture::choices(u"articles_51.txt"_s);
        choices.duplicate_check = true;
        f.answers = {answer};
        f.post(choices);
        WAIT_FOR_POSTING_RUNS(f);

        QCOMPARE(f.questions.size(), 1u);
        QCOMPARE(f.questions[0].title, u"重複の確認"_s);
        QCOMPARE(
            f.questions[0].text,
            u"記事 ID:51「猫の話」\n同じタイトルの記事がすでにあります（ID: 3、下書き）。投稿しますか？"_s);
        QVERIFY(f.questions[0].stay_on_top);
        QCOMPARE(site.posts(), answer ? 1u : 0u);
        QCOMPARE(f.boxes.size(), answer ? 1u : 0u);
        QCOMPARE(f.store().text("LAST_POSTED_ID"), answer ? u"51"_s : u"50"_s);
        if (!answer)
            QCOMPARE(
                f.messages(),
                (QStringList{
                    u"🚀 投稿プロセスを開始しました: articles_51.txt"_s,
                    u"⚠️ [WP] 同じタイトルの記事があるため、投稿を取りやめました（ID: 3、下書き）"_s}));
        QVERIFY(!is_stay_on_top(f.window));
    }

    // Nobody answers for 30 minutes: the run gives up, and its box goes before the window leaves
    // the top, so no answer can be given that is ignored. The box names the article.
    void a_question_nobody_answers_closes_with_its_run() {
        FakeSite site(scripted_reply(201, R"({"id":500})"), [](int) { return true; });
        PostingFixture f;
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        f.write_article(u"memo.txt"_s, "猫の話\nbody");
        QString asked;
        bool closed_by_itself = false;
        bool off_top_under_the_box = false;
        native_dialogs::set_question_box_observer([&](QMessageBox* box) {
            asked = box->text();
            f.clock.set_now(f.clock.now() + std::chrono::minutes(30));
            QDeadlineTimer deadline(20000);
            while (box->isVisible() && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                off_top_under_the_box =
                    off_top_under_the_box || (box->isVisible() && !is_stay_on_top(f.window));
            }
            closed_by_itself = !box->isVisible();
            // A late "yes" to a box that stayed.
            if (box->isVisible())
                box->button(QMessageBox::Yes)->click();
        });
        PostingChoices choices = PostingFixture::choices(u"memo.txt"_s);
        choices.duplicate_check = true;
        f.post(choices);
        WAIT_FOR_POSTING_RUNS(f);

        QCOMPARE(
            asked,
            u"記事 memo.txt「猫の話」\n同じタイトルの記事がすでにあります（ID: 3、下書き）。投稿しますか？"_s);
        QVERIFY(closed_by_itself);
        QVERIFY(!off_top_under_the_box);
        QCOMPARE(
            f.messages().last(),
            u"⚠️ [WP] 確認に答えがなかったため、投稿を取りやめました（ID: 3、下書き）"_s);
        QCOMPARE(site.posts(), 0u);
        QVERIFY(!is_stay_on_top(f.window));
    }

    // The main window is gone before the question can be shown: nobody can answer, so nothing
    // is posted, and the run does not wait for an answer.
    void a_question_with_the_main_window_gone_posts_nothing() {
        FakeSite site(scripted_reply(201, R"({"id":500})"), [](int) { return true; });
        PostingFixture f;
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        f.write_article(u"articles_1.txt"_s, "T\nbody");
        PostingChoices choices = PostingFixture::choices(u"articles_1.txt"_s);
        choices.duplicate_check = true;
        f.post(choices);
        delete f.window.data();
        // Its hand-offs are dropped now, so the wait is for the worker alone.
        QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 0, 20000);
        QCOMPARE(site.server.requests().size(), 1u); // the search, and nothing after it
        QVERIFY(f.questions.empty());
        QCOMPARE(f.store().text("LAST_POSTED_ID"), u"なし"_s);
    }

    // The post exists but its ID cannot be saved: no success box, and the dialog opened again
    // offers the next article, from the value the store kept.
    void accepted_post_whose_id_cannot_be_saved() {
        FakeSite site;
        PostingFixture f;
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        f.write_article(u"articles_8.txt"_s, "T\nbody");
        f.write_article(u"articles_9.txt"_s, "Next\nbody");
        QVERIFY(QDir(f.dir.path()).mkdir(u"config.json"_s)); // a folder where the file goes
        f.post(PostingFixture::choices(u"articles_8.txt"_s));
        WAIT_FOR_POSTING_RUNS(f);

        QCOMPARE(site.posts(), 1u);
        QVERIFY(f.messages().last().startsWith(u"❌ 致命的エラー: 投稿 ID 500 は作成済みですが"_s));
        QVERIFY(f.boxes.empty());
        QVERIFY(!is_stay_on_top(f.window));
        f.app->open_wp_wizard();
        const auto* dialog = f.window->findChild<PostingDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->ui().article_picker->currentText(), u"articles_9.txt"_s);
    }

    // A series closes with the box series_report gives, over the main window still on top: a
    // success box for one that ran to its end, a warning for one that stopped, and none when
    // nothing was scheduled. It asks nobody about a title the site has: it leaves the post out.
    void series_closing_box_data() {
        QTest::addColumn<int>("found_at");  // the search that finds the title on the site; 0: none
        QTest::addColumn<int>("empty");     // the article (71 to 73) that is empty; 0: none
        QTest::addColumn<QString>("title"); // of the box; empty: no box
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("all scheduled")
            << 0 << 0 << u"成功"_s
            << u"予約投稿完了: 3件\n第1回（2099-05-06 08:08）\n第2回（2099-05-06 10:08）\n第3回（2099-05-06 12:08）"_s
            << int(QMessageBox::Information);
        QTest::newRow("one on the site already")
            << 2 << 0 << u"成功"_s
            << u"予約投稿完了: 2件\n第1回（2099-05-06 08:08）\n第3回（2099-05-06 12:08）"_s
            << int(QMessageBox::Information);
        QTest::newRow("stopped at the second")
            << 0 << 72 << u"連続予約投稿の中止"_s
            << u"連続予約投稿を中止しました: articles_72.txt の投稿に失敗しました。\n予約済み: 1件\n"
               u"第1回（2099-05-06 08:08）\n未予約: 2件\narticles_72.txt（2099-05-06 10:08）\n"
               u"articles_73.txt（2099-05-06 12:08）"_s
            << int(QMessageBox::Warning);
        QTest::newRow("every title on the site already") << -1 << 0 << QString() << QString() << 0;
    }
    void series_closing_box() {
        QFETCH(int, found_at);
        QFETCH(int, empty);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, icon);
        FakeSite site(scripted_reply(201, R"({"id":500})"),
                      [found_at](int search) { return found_at < 0 || search == found_at; });
        PostingFixture f;
        f.use_site(site.url(), u"editor"_s, QString::fromLatin1(fake_password));
        for (int id = 71; id <= 73; ++id)
            f.write_article(u"articles_%1.txt"_s.arg(id),
                            id == empty ? QByteArray() : u"第%1回\nbody"_s.arg(id - 70).toUtf8());
        std::vector<int> icons;
        native_dialogs::set_message_box_observer([&](QMessageBox* box) {
            f.boxes.push_back({box->windowTitle(), box->text(), is_stay_on_top(f.window)});
            icons.push_back(int(box->icon()));
            box->button(QMessageBox::Ok)->click();
        });
        post_series(f.app->context(), three_posts());
        WAIT_FOR_POSTING_RUNS(f);

        QVERIFY(f.questions.empty());
        QCOMPARE(f.boxes.size(), title.isEmpty() ? 0u : 1u);
        if (!title.isEmpty()) {
            QCOMPARE(f.boxes[0].title, title);
            QCOMPARE(f.boxes[0].text, text);
            QCOMPARE(icons[0], icon);
            QVERIFY(f.boxes[0].stay_on_top);
        }
        QVERIFY(!is_stay_on_top(f.window));
    }
};

QTEST_MAIN(TestPostingRunner)
#include "tst_posting_runner.moc"
