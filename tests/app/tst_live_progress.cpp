/*
 * Runs the keyword table, article and posting dialogs against fake servers that hold their answer,
 * and checks what the user sees meanwhile: the seconds in the dialog's status line and the run
 * count in the main window. A Scene prepares settings, files and both servers, and its start()
 * clicks the dialog's button, after which the run goes on until a server responder stops it at the
 * gate. With the run held there, a test moves the fixture's clock and ticks the ticker by hand, so
 * no real seconds need to pass. Opening the gate lets the answer out, and the test then waits for
 * the count to disappear.
 */
#include "fakes/fake_llm_server.h"
#include "fakes/scripted_http_server.h"
#include "support/gate.h"
#include "support/posting_fixture.h"

#include "content/ui/article_dialog.h"
#include "content/ui/keyword_table_dialog.h"
#include "core/run_board.h"
#include "core/worker_start.h"
#include "shell/progress_ticker.h"
#include "shell/status_line.h"
#include "wordpress/ui/posting_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One run of each dialog kind, against a language-model server and a WordPress that hold their
// answer at the gate.
struct Scene {
    Scene() {
        // The keyword table and article runs both get this one-line reply, and both wait in
        // gate.pass() until the gate is opened.
        llm.set_chat_responder([this](const RecordedRequest&) {
            gate.pass();
            return ScriptedReply{200, FakeLlmServer::chat_reply_body("1,旅,温泉,宿")};
        });
        f.use_site(QString::fromStdString(site.base_url()), u"editor"_s, u"pass word"_s);
        const QString exe = write_bytes(f.path(u"lmstudio"_s), "#!/bin/sh\n");
        f.app->settings().set_many({{"LMSTUDIO_URL", llm.base_url()},
                                    {"LMSTUDIO_EXE_PATH", exe.toStdString()},
                                    {"LMSTUDIO_MODEL", "test-model"},
                                    {"LAST_CSV", f.path(u"keywords.csv"_s).toStdString()}});
        // The row's id is 1, the same id start() enters as the article run's start.
        f.write_table({{u"1"_s, u"旅"_s, u"温泉"_s, u"宿"_s}});
        f.write_article(u"articles_1.txt"_s, "温泉の旅\n<p>本文</p>");
    }
    // Also runs when a failed check leaves a test early with the gate still shut. The gate has to
    // open first, since a worker held by it would keep the count above 0. Waiting here, before the
    // members are destroyed, keeps the servers and the gate alive while workers still use them.
    ~Scene() {
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 0, 60000);
    }

    // Opens the dialog of `kind` and starts its run; its status line.
    StatusLine* start(const QString& kind) {
        if (kind == u"keyword table"_s) {
            f.app->open_csv_wizard();
            auto* d = f.window->findChild<KeywordTableDialog*>();
            d->prompt_text->setPlainText(u"旅"_s);
            d->run_button->click();
            return d->status;
        }
        if (kind == u"article"_s) {
            f.app->open_html_wizard();
            auto* d = f.window->findChild<ArticleDialog*>();
            d->start_id_entry->setText(u"1"_s);
            d->prompt_text->setPlainText(u"書いて"_s);
            d->run_button->click();
            return d->status;
        }
        // Any other kind ends up here, so a misspelt one would start a posting run.
        f.app->open_wp_wizard();
        auto* d = f.window->findChild<PostingDialog*>();
        d->ui().article_picker->setCurrentIndex(d->ui().article_picker->findText(u"articles_1.txt"_s));
        d->ui().post_button->click();
        return d->ui().status_line;
    }

    PostingFixture f;
    // Declared before the two servers, whose responders use it, so that it is destroyed after
    // them.
    Gate gate;
    FakeLlmServer llm{FakeLlmServer::Flavour::LmStudio};
    // Only the request that creates the post is held. Lookups get an empty list and other POSTs
    // get id 3 at once, so a posting run gets as far as its last answer before it waits.
    ScriptedHttpServer site{[this](const RecordedRequest& request) {
        if (request.method == "POST" && request.path == "/wp-json/wp/v2/posts") {
            gate.pass();
            return ScriptedReply{201, R"({"id":9})"};
        }
        return request.method == "GET" ? ScriptedReply{200, "[]"} : ScriptedReply{201, R"({"id":3})"};
    }};
};

} // namespace

class TestLiveProgress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // While a run waits on its server, its dialog counts the seconds and the main window counts the
    // runs; without the dialog only the main window does. The run's own texts come as before.
    void a_waiting_run_shows_its_wait_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("running"); // the status line while the run goes on
        QTest::addColumn<QString>("running_color");
        QTest::addColumn<QString>("ended"); // and once it has ended
        QTest::addColumn<QString>("ended_color");
        QTest::addColumn<bool>("close_dialog");
        for (const bool close : {false, true}) {
            const char* closed = close ? ", dialog closed" : "";
            QTest::addRow("keyword table%s", closed)
                << u"keyword table"_s << u"LM Studio の応答"_s << u"⚠️ CSV作成中..."_s << u"black"_s
                << u"✅ CSV作成が完了しました"_s << u"red"_s << close;
            QTest::addRow("article%s", closed)
                << u"article"_s << u"LM Studio の応答"_s << u"⏳ HTML作成中..."_s << u"blue"_s
                << u"✅ HTML作成が完了しました！"_s << u"red"_s << close;
            // The running and ended texts are the same here, so this row shows that the waiting
            // text is replaced by the one that stood before it.
            QTest::addRow("posting%s", closed)
                << u"posting"_s << u"WordPress の応答"_s << u"✅ 投稿設定を保存しました"_s << u"blue"_s
                << u"✅ 投稿設定を保存しました"_s << u"blue"_s << close;
        }
    }
    void a_waiting_run_shows_its_wait() {
        QFETCH(QString, kind);
        QFETCH(QString, step);
        QFETCH(QString, running);
        QFETCH(QString, running_color);
        QFETCH(QString, ended);
        QFETCH(QString, ended_color);
        QFETCH(bool, close_dialog);
        Scene s;
        // Taken before the run starts, so that start + 37s below gives exactly 37 seconds of
        // waiting.
        const auto start = s.f.clock.now();
        QCOMPARE(s.f.window->runs_label->text(), QString());
        const QPointer<StatusLine> status = s.start(kind);
        QVERIFY(status);
        QCOMPARE(status->text(), running);
        QCOMPARE(s.f.window->runs_label->text(), u"実行中: 1件"_s);

        // From here the answer is held, so the wait cannot end between the checks below.
        QTRY_VERIFY(s.gate.reached());
        const QPointer<ProgressTicker> ticker = status->findChild<ProgressTicker*>();
        QVERIFY(ticker);
        QTRY_VERIFY(ticker->is_ticking());
        ticker->tick();
        QCOMPARE(status->text(), running); // not two seconds yet
        s.f.clock.set_now(start + 37s);
        ticker->tick();
        QCOMPARE(status->text(), u"⏳ %1を待っています... 37秒"_s.arg(step));
        QCOMPARE(status->color(), u"black"_s);

        if (close_dialog) {
            QPointer<QWidget> window = status->window();
            window->close();
            // The window is deleted some time after close(), hence the retry. The ticker is a
            // descendant of the status line and goes with it, so it needs none.
            QTRY_VERIFY(!window);
            QVERIFY(!ticker);
            QCOMPARE(s.f.window->runs_label->text(), u"実行中: 1件"_s);
        }
        s.gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(s.f.window->runs_label->text(), QString(), 30000);
        if (!close_dialog) {
            // Retried because the count may vanish before the dialog shows its final text.
            QTRY_COMPARE(status->text(), ended);
            QCOMPARE(status->color(), ended_color);
            QTRY_VERIFY(!ticker->is_ticking());
        }
    }

    // Two runs at once are two in the main window.
    void overlapping_runs_are_counted() {
        Scene s;
        // Another article: a title one run is posting is refused to another.
        s.f.write_article(u"articles_2.txt"_s, "紅葉の旅\n<p>本文</p>");
        s.start(u"posting"_s);
        auto* d = s.f.window->findChild<PostingDialog*>();
        d->ui().article_picker->setCurrentIndex(d->ui().article_picker->findText(u"articles_2.txt"_s));
        // The first run is still held at the gate, so this click makes a second one beside it. The
        // count is checked without a retry: it must rise with the click itself.
        d->ui().post_button->click();
        QCOMPARE(s.f.window->runs_label->text(), u"実行中: 2件"_s);
        s.gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(s.f.window->runs_label->text(), QString(), 30000);
        QTRY_COMPARE(s.f.posted_ids().size(), 2);
    }
};

QTEST_MAIN(TestLiveProgress)
#include "tst_live_progress.moc"
