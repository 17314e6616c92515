// The program under load, for compare_ui_latency.sh and compare_memory.sh: the real TandrelApp
// and main window on the offscreen platform, its runs against the fake language-model server, the
// fake SwarmUI and the test WordPress named by TANDREL_WP_URL, TANDREL_WP_USER and
// TANDREL_WP_APP_PASSWORD (scripts/wordpress-start).
//
//   bench_ui_load latency load        8 posting runs ("ai" thumbnails with the title drawn on),
//                                     2 article runs and 10,000 log lines from a worker, at once
//   bench_ui_load latency load P A L  P posting runs, A article runs and L log lines instead
//                                     (P + A at most 10, the table's rows)
//   bench_ui_load latency idle MS     the same program doing nothing for MS milliseconds
//       Both measure the gaps between the ticks of a 1 ms timer on the UI thread and print
//       "duration_ms", "ticks", "p99_ms", "max_ms" lines. With BENCH_SHOW_GAPS set, the largest
//       gaps go to standard error with when they ended and how much of each the UI thread spent
//       on a CPU and waiting for one (the rest it was blocked: a lock, Qt's thread pool).
//   bench_ui_load posting [RUNS=5]    RUNS posting runs ("ai" thumbnails with the title drawn
//                                     on) one after another; prints "post_ms" for each: from the
//                                     start to the end of the run
//   bench_ui_load memory [RUNS=200] [FIRST=10]
//       RUNS rounds of one keyword table, one article and one posting run; after round FIRST and
//       after the last prints "rss_kb N", "heap_kb N" and "log_lines N" lines, then empties the
//       log view and prints "rss_without_log_kb N" and "heap_without_log_kb N".
//
// The runs start 300 ms after the window has shown, no sooner than a person could click. The clock
// is the real one, except that every wait the runs make through it (the 15 s settle wait of
// posting, probe pauses) lasts a hundredth of its length, so waiting does not hide the work. The success box each posting run shows is dismissed as soon as it shows.
#include "app/main_window.h"
#include "app/tandrel_app.h"
#include "content/article_generator.h"
#include "content/keyword_table_generator.h"
#include "core/article_files.h"
#include "core/keyword_table.h"
#include "core/log_lines.h"
#include "core/settings_store.h"
#include "core/worker_start.h"
#include "fakes/fake_llm_server.h"
#include "fakes/fake_swarm_server.h"
#include "gap_meter.h"
#include "platform/clock.h"
#include "platform/heap_growth.h"
#include "platform/thread_priority.h"
#include "process_memory.h"
#include "shell/log_view.h"
#include "shell/native_dialogs.h"
#include "support/file_helpers.h"
#include "support/test_wordpress.h"
#include "wordpress/posting_run.h"
#include "wordpress/ui/posting_runner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <execinfo.h>
#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <time.h>
#include <tuple>
#include <vector>

namespace {

constexpr int table_rows = 10;

// The real time, with every wait a hundredth as long.
class ShortWaitClock final : public platform::Clock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration / 100);
    }
};

// A picture like the ones SwarmUI renders: smooth, with grain, so it does not compress to nothing.
QByteArray rendered_picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(x * 255 / width, (y * 200 / height + int(random.bounded(24))) % 256,
                          255 - y * 255 / height);
    }
    return encoded_image(image, "PNG");
}

// Answers like a model: keyword rows, a translated keyword, or an article.
ScriptedReply model_reply(const RecordedRequest& request) {
    ScriptedReply reply;
    if (request.body.find("Output only the translated word") != std::string::npos) {
        reply.body = FakeLlmServer::chat_reply_body("hot spring");
    } else if (request.body.find("\"system\"") != std::string::npos) {
        std::string rows;
        for (int n = 1; n <= table_rows; ++n)
            rows += "温泉・旅行,箱根の温泉 " + std::to_string(n) + ",日帰り・露天風呂\n";
        reply.body = FakeLlmServer::chat_reply_body(rows);
    } else {
        std::string body = "箱根の温泉を楽しむ一日\n";
        for (int n = 0; n < 20; ++n)
            body += "<h2>見出し " + std::to_string(n) + "</h2><p>湯けむりの向こうに山が見えます。</p>\n";
        reply.body = FakeLlmServer::chat_reply_body(body);
    }
    return reply;
}

struct Bench {
    explicit Bench(const TestWordPress& site, int picture_width, int picture_height)
        : swarm(), llm(FakeLlmServer::Flavour::LmStudio) {
        llm.set_chat_responder(model_reply);
        swarm.set_picture(rendered_picture(picture_width, picture_height).toStdString());
        window = new MainWindow;
        app = std::make_unique<TandrelApp>(window, dir.path(), clock, nullptr);
        app->settings().set_many(
            {{"AI_SERVICE_TYPE", "LM Studio"},
             {"LMSTUDIO_URL", llm.base_url()},
             {"LMSTUDIO_MODEL", "bench-model"},
             // Never started: the fake answers its probe.
             {"LMSTUDIO_EXE_PATH",
              write_bytes(dir.filePath(QStringLiteral("lmstudio")), "#!/bin/sh\n").toStdString()},
             {"SWARM_URL", swarm.base_url()},
             {"SWARM_MODEL", "bench.safetensors"},
             {"LAST_CSV", "keywords.csv"},
             {"GEN_COUNT", std::to_string(table_rows)},
             {"WORDPRESS_URL", site.url.toStdString()},
             {"USERNAME", site.user.toStdString()},
             {"APP_PASSWORD", site.app_password.toStdString()}});
        QList<KeywordRow> rows;
        for (int n = 1; n <= table_rows; ++n)
            rows.push_back({QString::number(n), QStringLiteral("温泉"), QStringLiteral("箱根 %1").arg(n),
                            QStringLiteral("日帰り")});
        if (!table_writing(dir.filePath(QStringLiteral("keywords.csv")), TableMode::overwrite, rows).ok())
            qFatal("cannot write the keyword table");
        make_folder(article_folder(dir.path()));
        for (int n = 1; n <= table_rows; ++n)
            write_bytes(article_folder(dir.path()) + QStringLiteral("/articles_%1.txt").arg(n),
                        QStringLiteral("箱根の朝 %1\n<p>本文</p>").arg(n).toUtf8());
        // The person reads the box and clicks OK at once.
        native_dialogs::set_message_box_observer(
            [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
        window->show();
        // No one clicks a run button sooner than this after the window shows.
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
    }

    void start_posting(int id) {
        PostingChoices choices;
        choices.file_name = QStringLiteral("articles_%1.txt").arg(id);
        choices.status = PostStatus::draft;
        choices.date = PostDate::typed(QStringLiteral("2025"), QStringLiteral("3"), QStringLiteral("7"),
                                       QStringLiteral("9"), QStringLiteral("5"));
        choices.img_mode = ImageMode::generated;
        choices.use_overlay = true;
        choices.img_width = QStringLiteral("1280");
        choices.img_height = QStringLiteral("720");
        post_to_wordpress(app->context(), choices);
    }
    // As the article dialog's run button starts it, without the dialog.
    void start_article(int id) {
        (void)start_worker(nullptr, [context = app->run_context(), id] {
            execute_html_gen_logic(context, QString::number(id),
                                   QStringLiteral("温泉の記事を書いてください。"), {});
        });
    }
    void start_keyword_table() {
        (void)start_worker(nullptr, [context = app->run_context()] {
            execute_csv_gen(context, CsvRunInputs{QStringLiteral("箱根の温泉"), QStringLiteral("温泉"),
                                                  QStringLiteral("旅行"), TableMode::overwrite});
        });
    }

    // Until every run has ended and the UI thread has done all they handed it.
    void wait_for_runs() {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
            if (workers_running() > 0)
                return;
            app->hand_off().post(QPointer<QObject>(&loop), [&loop] { loop.quit(); });
        });
        poll.setSingleShot(false);
        poll.start(20);
        loop.exec();
    }

    int count_lines(const QString& prefix) const {
        int count = 0;
        const LogLines& lines = *window->log_view->lines();
        for (int row = 0; row < lines.rowCount(); ++row) {
            if (lines.line(row).mid(11).startsWith(prefix))
                ++count;
        }
        return count;
    }

    QTemporaryDir dir;
    ShortWaitClock clock;
    FakeSwarmServer swarm;
    FakeLlmServer llm;
    MainWindow* window = nullptr;
    std::unique_ptr<TandrelApp> app;
};

int fail(const char* why) {
    std::fprintf(stderr, "bench_ui_load: %s\n", why);
    return 1;
}

// The log's lines other than the burst's, to show why a run failed.
int fail(const Bench& bench, const char* why) {
    const LogLines& lines = *bench.window->log_view->lines();
    for (int row = 0; row < lines.rowCount(); ++row) {
        if (!lines.line(row).contains(QStringLiteral("を確認しました")))
            std::fprintf(stderr, "%s\n", qPrintable(lines.line(row)));
    }
    return fail(why);
}

struct Load {
    int posting_runs = 8;
    int article_runs = 2;
    int burst_lines = 10'000;
};

int latency(Bench& bench, bool load, int idle_ms, const Load& counts) {
    GapMeter meter;
    if (!load) {
        meter.start();
        QEventLoop idle;
        QTimer::singleShot(idle_ms, &idle, [&idle] { idle.quit(); });
        idle.exec();
        meter.stop_and_print();
        return 0;
    }
    const int posting_runs = counts.posting_runs;
    const int article_runs = counts.article_runs;
    const int burst_lines = counts.burst_lines;
    meter.start();
    // One run a turn of the event loop, as clicks on the run buttons would start them.
    int started = 0;
    std::function<void(int)> start_from = [&](int n) {
        ++started;
        if (n <= posting_runs)
            bench.start_posting(n);
        else
            bench.start_article(n); // rows no posting run reads, or two posts could share a title
        if (n < posting_runs + article_runs)
            QTimer::singleShot(0, [&start_from, n] { start_from(n + 1); });
    };
    start_from(1);
    while (started < posting_runs + article_runs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    TandrelApp* app = bench.app.get();
    // A worker of the program's, as a run's own lines come from one.
    (void)start_worker(nullptr, [app, burst_lines] {
        for (int n = 0; n < burst_lines; ++n)
            app->log(QStringLiteral("📝 [WP] 記事 articles_%1.txt を確認しました (ID: %2)").arg(n).arg(n * 7));
    });
    bench.wait_for_runs();
    meter.stop_and_print();

    // Figures of runs that failed would mean nothing.
    if (bench.count_lines(QStringLiteral("✅ 投稿成功! ID: ")) != posting_runs)
        return fail(bench, "not every posting run succeeded");
    if (bench.count_lines(QStringLiteral("🎨 半透明合成完了")) != posting_runs)
        return fail(bench, "not every posting run drew its title");
    if (bench.count_lines(QStringLiteral("✅ ID:")) != article_runs)
        return fail(bench, "not every article run succeeded");
    if (bench.count_lines(QStringLiteral("📝 [WP] 記事 articles_")) != burst_lines)
        return fail(bench, "log lines are missing");
    return 0;
}

int posting(Bench& bench, int runs) {
    // The first run pays for the fonts and the connections.
    bench.start_posting(1);
    bench.wait_for_runs();
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        bench.start_posting(run % table_rows + 1);
        bench.wait_for_runs();
        std::printf("post_ms %.3f\n", double(timer.nsecsElapsed()) / 1e6);
    }
    std::fflush(stdout);
    if (bench.count_lines(QStringLiteral("✅ 投稿成功! ID: ")) != runs + 1)
        return fail(bench, "not every posting run succeeded");
    return 0;
}

// Lines of each kind the runs have logged, counted before the log view is emptied.
struct RunCounts {
    int posted = 0;
    int articles = 0;
    int tables = 0;

    void add(const Bench& bench) {
        posted += bench.count_lines(QStringLiteral("✅ 投稿成功! ID: "));
        articles += bench.count_lines(QStringLiteral("✅ ID:"));
        tables += bench.count_lines(QStringLiteral("✅ %1件保存しました。").arg(table_rows));
    }
};

// The totals, then the same with the log view emptied: the log keeps every line by design, so
// only the second pair tells whether anything else grows with the runs.
void print_memory(Bench& bench, int runs, RunCounts& counts) {
    // What the UI thread still has queued (boxes deleted later) goes first.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    std::printf("rss_kb %d %ld\nheap_kb %d %zu\nlog_lines %d %d\n", runs, status_kb("VmRSS:"), runs,
                mallinfo2().uordblks / 1024, runs, bench.window->log_view->lines()->rowCount());
    counts.add(bench);
    bench.window->log_view->lines()->clear();
    QApplication::processEvents();
    malloc_trim(0);
    std::printf("rss_without_log_kb %d %ld\nheap_without_log_kb %d %zu\n", runs, status_kb("VmRSS:"), runs,
                mallinfo2().uordblks / 1024);
    std::fflush(stdout);
}

int memory(Bench& bench, int rounds, int first) {
    RunCounts counts;
    for (int round = 1; round <= rounds; ++round) {
        const int id = (round - 1) % table_rows + 1;
        bench.start_keyword_table();
        bench.start_article(id);
        bench.start_posting(id);
        bench.wait_for_runs();
        // The fakes stand in for other machines: what they keep is not the program's memory.
        bench.swarm.forget_requests();
        bench.llm.forget_requests();
        if (round == first || round == rounds)
            print_memory(bench, round, counts);
    }
    counts.add(bench);
    if (counts.posted != rounds)
        return fail(bench, "not every posting run succeeded");
    if (counts.articles != rounds)
        return fail(bench, "not every article run succeeded");
    if (counts.tables != rounds)
        return fail(bench, "not every keyword table run succeeded");
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // As the program starts.
    platform::raise_ui_thread_priority();
    platform::grow_heap_in_large_steps();
    const QStringList arguments = QApplication::arguments().mid(1);
    const std::optional<TestWordPress> site = test_wordpress();
    if (!site)
        return fail("no test WordPress: start one with scripts/wordpress-start DIR and source DIR/env");
    const QString mode = arguments.value(0);
    if (mode == QStringLiteral("latency") && arguments.size() >= 2) {
        const bool load = arguments[1] == QStringLiteral("load");
        Bench bench(*site, 1280, 720);
        // A part of the load alone, to find what holds the UI thread up: load POSTS ARTICLES LINES.
        Load counts;
        if (load && arguments.size() == 5)
            counts = {arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt()};
        if (counts.posting_runs + counts.article_runs > table_rows)
            return fail("more posting and article runs than the table has rows");
        return latency(bench, load, arguments.value(2, QStringLiteral("5000")).toInt(), counts);
    }
    if (mode == QStringLiteral("posting")) {
        Bench bench(*site, 1280, 720);
        return posting(bench, std::max(1, arguments.value(1, QStringLiteral("5")).toInt()));
    }
    if (mode == QStringLiteral("memory")) {
        Bench bench(*site, 640, 360);
        return memory(bench, std::max(1, arguments.value(1, QStringLiteral("200")).toInt()),
                      std::max(1, arguments.value(2, QStringLiteral("10")).toInt()));
    }
    std::fprintf(
        stderr,
        "usage: bench_ui_load latency load | latency idle MS | posting [RUNS] | memory [RUNS] [FIRST]\n");
    return 2;
}
