// Work in series, for compare_series.sh: the real TandrelApp and main window on the offscreen
// platform.
//
//   bench_series batch [ARTICLES=100] [FIRST=10]
//       One article batch over a table of ARTICLES rows against the fake language-model server,
//       which answers at once. Prints "own_ms_per_article" (the batch's time less the time the
//       server spent on its answers, per article), "server_ms_per_article", and "rss_kb N" and
//       "heap_kb N" after article FIRST and after the last.
//   bench_series series [POSTS=20] [FIRST=2]
//       One series of scheduled posts to the test WordPress named by TANDREL_WP_URL,
//       TANDREL_WP_USER and TANDREL_WP_APP_PASSWORD, with the duplicate check on. Prints "rss_kb N"
//       and "heap_kb N" after post FIRST and after the last, and "rss_kb end", "heap_kb end" once
//       the series' success box has been shown and closed.
//
// Memory is read on the UI thread once it has done everything the runs handed it so far, while
// the worker waits; the log view is emptied first, as it keeps every line by design.
#include "process_memory.h"

#include "app/main_window.h"
#include "app/tandrel_app.h"
#include "content/article_batch.h"
#include "core/article_files.h"
#include "core/keyword_table.h"
#include "core/settings_store.h"
#include "fakes/fake_llm_server.h"
#include "platform/clock.h"
#include "shell/log_view.h"
#include "shell/native_dialogs.h"
#include "support/file_helpers.h"
#include "support/test_wordpress.h"
#include "wordpress/post_series.h"
#include "wordpress/posting_run.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

namespace {

int fail(const char* why) {
    std::fprintf(stderr, "bench_series: %s\n", why);
    return 1;
}

struct Bench {
    Bench() {
        window = new MainWindow;
        app = std::make_unique<TandrelApp>(window, dir.path(), clock, nullptr);
        native_dialogs::set_message_box_observer(
            [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    }

    // Called on a worker: waits until the UI thread has done all it was handed, then prints the
    // memory figures from there.
    void measure_from_worker(const std::string& at) {
        std::promise<void> measured;
        app->hand_off().post(QPointer<QObject>(window), [this, at, &measured] {
            measure(at);
            measured.set_value();
        });
        measured.get_future().wait();
    }
    // Prints "rss_kb AT N" and "heap_kb AT N".
    void measure(const std::string& at) {
        window->log_view->lines()->clear();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        malloc_trim(0);
        std::printf("rss_kb %s %ld\nheap_kb %s %zu\n", at.c_str(), status_kb("VmRSS:"), at.c_str(),
                    mallinfo2().uordblks / 1024);
        std::fflush(stdout);
    }
    // Runs `work` on a worker of its own and the event loop until it has returned.
    void run_on_worker(const std::function<void()>& work) {
        std::atomic<bool> finished = false;
        std::thread worker([&] {
            work();
            finished = true;
        });
        while (!finished)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        worker.join();
    }
    int count_lines(const QString& prefix) const {
        int count = 0;
        const LogLines& lines = *window->log_view->lines();
        for (int row = 0; row < lines.rowCount(); ++row)
            count += lines.line(row).mid(11).startsWith(prefix);
        return count;
    }

    QTemporaryDir dir;
    platform::SystemClock clock;
    MainWindow* window = nullptr;
    std::unique_ptr<TandrelApp> app;
};

int batch(int articles, int first) {
    Bench bench;
    FakeLlmServer llm(FakeLlmServer::Flavour::LmStudio);
    std::atomic<long long> server_ns = 0;
    std::string article = "箱根の温泉を楽しむ一日\n";
    for (int n = 0; n < 20; ++n)
        article += "<h2>見出し " + std::to_string(n) + "</h2><p>湯けむりの向こうに山が見えます。</p>\n";
    const std::string reply_body = FakeLlmServer::chat_reply_body(article);
    llm.set_chat_responder([&server_ns, &reply_body](const RecordedRequest&) {
        QElapsedTimer answering;
        answering.start();
        ScriptedReply reply;
        reply.body = reply_body;
        server_ns += answering.nsecsElapsed();
        return reply;
    });
    SettingsStore& settings = bench.app->settings();
    settings.set_many(
        {{"AI_SERVICE_TYPE", "LM Studio"},
         {"LMSTUDIO_URL", llm.base_url()},
         {"LMSTUDIO_MODEL", "bench-model"},
         {"LMSTUDIO_EXE_PATH",
          write_bytes(bench.dir.filePath(QStringLiteral("lmstudio")), "#!/bin/sh\n").toStdString()},
         {"LAST_CSV", "keywords.csv"},
         {"HTML_GEN_NEXT_ID", "1"}});
    QList<KeywordRow> rows;
    QStringList ids;
    for (int n = 1; n <= articles; ++n) {
        rows.push_back({QString::number(n), QStringLiteral("温泉 旅行"), QStringLiteral("箱根 %1").arg(n),
                        QStringLiteral("日帰り")});
        ids << QString::number(n);
    }
    if (!table_writing(bench.dir.filePath(QStringLiteral("keywords.csv")), TableMode::overwrite, rows).ok())
        return fail("cannot write the keyword table");

    BatchStop stop;
    BatchObserver observer;
    qint64 paused_ns = 0;
    observer.article_started = [&](int number, int) {
        if (number != first + 1)
            return;
        QElapsedTimer pause;
        pause.start();
        // The fakes stand in for another machine: what they keep is not the program's memory.
        llm.forget_requests();
        bench.measure_from_worker(std::to_string(first));
        paused_ns = pause.nsecsElapsed();
    };
    BatchResult result;
    QElapsedTimer elapsed;
    elapsed.start();
    bench.run_on_worker([&] {
        const RunContext context = bench.app->run_context();
        const BatchPlan plan{ids, QString(), QString(), QStringLiteral("温泉の記事を書いてください。"),
                             article_run_settings(context)};
        result = run_article_batch(context, plan, stop, observer, false);
    });
    const qint64 batch_ns = elapsed.nsecsElapsed() - paused_ns;
    llm.forget_requests();
    QApplication::processEvents();
    bench.measure(std::to_string(articles));
    if (result.tally.written != articles)
        return fail("not every article was written");
    std::printf("own_ms_per_article %.4f\nserver_ms_per_article %.4f\n",
                double(batch_ns - server_ns) / 1e6 / articles, double(server_ns) / 1e6 / articles);
    return 0;
}

int series(const TestWordPress& site, int posts, int first) {
    Bench bench;
    SettingsStore& settings = bench.app->settings();
    settings.set_many({{"WORDPRESS_URL", site.url.toStdString()},
                       {"USERNAME", site.user.toStdString()},
                       {"APP_PASSWORD", site.app_password.toStdString()},
                       {"LAST_CSV", "keywords.csv"}});
    const QString run = unique_name(QStringLiteral("連載"));
    QList<KeywordRow> rows;
    QStringList names;
    make_folder(article_folder(bench.dir.path()));
    for (int n = 1; n <= posts; ++n) {
        rows.push_back(
            {QString::number(n), QStringLiteral("温泉"), QStringLiteral("箱根"), QStringLiteral("日帰り")});
        names << article_file_name(QString::number(n));
        write_bytes(article_folder(bench.dir.path()) + QLatin1Char('/') + names.last(),
                    QStringLiteral("%1 第%2回\n<p>本文</p>").arg(run).arg(n).toUtf8());
    }
    if (!table_writing(bench.dir.filePath(QStringLiteral("keywords.csv")), TableMode::overwrite, rows).ok())
        return fail("cannot write the keyword table");

    PostingChoices choices;
    choices.status = PostStatus::future;
    choices.date = PostDate::typed(QStringLiteral("2099"), QStringLiteral("1"), QStringLiteral("1"),
                                   QStringLiteral("9"), QStringLiteral("0"));
    choices.img_mode = ImageMode::default_image;
    choices.duplicate_check = true;
    SeriesPlanning planning =
        plan_series(choices, names, 0, posts, 6, IntervalUnit::hours, QDateTime::currentDateTime());
    if (!planning.plan)
        return fail(qPrintable(planning.refusal));

    // Each post's success line passes here on the worker; after post FIRST and after the last one
    // the worker waits while the UI thread measures. The series runs as its runner runs it, without
    // the closing box: "rss_kb end" and "heap_kb end" are taken once it has ended.
    RunContext context = bench.app->run_context();
    std::atomic<int> posted = 0;
    context.log = [&bench, &posted, first, posts, log = context.log](const QString& message) {
        log(message);
        if (!message.startsWith(QStringLiteral("✅ 投稿成功! ID: ")))
            return;
        const int done = ++posted;
        if (done == first || done == posts)
            bench.measure_from_worker(std::to_string(done));
    };
    bench.run_on_worker([&] { run_series(context, *planning.plan); });
    QApplication::processEvents();
    bench.measure("end");
    if (posted != posts)
        return fail("not every post of the series went up");
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    const QString mode = arguments.value(0);
    if (mode == QStringLiteral("batch"))
        return batch(std::max(2, arguments.value(1, QStringLiteral("100")).toInt()),
                     std::max(1, arguments.value(2, QStringLiteral("10")).toInt()));
    if (mode == QStringLiteral("series")) {
        const std::optional<TestWordPress> site = test_wordpress();
        if (!site)
            return fail("no test WordPress: start one with scripts/wordpress-start DIR and source DIR/env");
        return series(*site, std::max(2, arguments.value(1, QStringLiteral("20")).toInt()),
                      std::max(1, arguments.value(2, QStringLiteral("2")).toInt()));
    }
    std::fprintf(stderr, "usage: bench_series batch [ARTICLES] [FIRST] | series [POSTS] [FIRST]\n");
    return 2;
}
