// A disk that fills up during any write the program makes: the run reports it with its own log
// line, and every file it had stays as it was.
#include "fakes/fake_llm_server.h"
#include "fakes/fake_swarm_server.h"
#include "support/file_helpers.h"
#include "support/full_disk.h"
#include "support/manual_clock.h"

#include "content/article_generator.h"
#include "content/keyword_table_generator.h"
#include "core/article_files.h"
#include "core/settings_store.h"
#include "imaging/swarm_client.h"
#include "imaging/title_overlay.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <mutex>
#include <random>

using namespace Qt::StringLiterals;

namespace {

const QByteArray bom("\xEF\xBB\xBF");

// The program directory on a disk about to fill up, with its settings store, a fake language-model
// server it is pointed at, and the log lines of the runs.
struct Scene {
    Scene() {
        qInfo("full disk: %s", qPrintable(disk.how()));
        store.load_config();
        store.set("LMSTUDIO_URL", server.base_url());
        store.set("SWARM_URL", swarm.base_url());
        // LM Studio counts as installed; the fake answers its probe, so it is never started.
        store.set("LMSTUDIO_EXE_PATH",
                  write_bytes(QDir(elsewhere.path()).filePath(u"LM Studio"_s), "#!/bin/sh\n").toStdString());
        if (store.save_config_to_file())
            qFatal("cannot save the first settings");
    }

    RunContext context() {
        RunContext context;
        context.settings = &store;
        context.clock = &clock;
        context.log = log_sink();
        context.program_dir = disk.path();
        return context;
    }
    LogFn log_sink() {
        return [this](const QString& line) {
            std::lock_guard lock(mutex);
            lines.append(line);
        };
    }
    QStringList failures() {
        std::lock_guard lock(mutex);
        QStringList failed;
        for (const QString& line : lines) {
            if (line.startsWith(u"❌"_s))
                failed.append(line);
        }
        return failed;
    }
    QString path(const QString& name) const { return QDir(disk.path()).filePath(name); }

    // Every file of the program directory and its bytes, the filler left out.
    QMap<QString, QByteArray> files() const {
        QMap<QString, QByteArray> found;
        const QDir root(disk.path());
        const QStringList names = {u"config.json"_s, u"keywords.csv"_s, u"articles/articles_1.txt"_s,
                                   u"articles/generated_images/th_1.png"_s};
        for (const QString& name : names) {
            if (root.exists(name))
                found.insert(name, read_bytes(root.filePath(name)));
        }
        for (const QString& name : QDir(image_folder(disk.path())).entryList(QDir::Files))
            found.insert(u"articles/generated_images/"_s + name, {});
        return found;
    }

    FullDisk disk;
    QTemporaryDir elsewhere;
    ManualClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(1765000000))};
    std::mutex mutex;
    QStringList lines;
    SettingsStore store{disk.path(), nullptr, clock, log_sink()};
    FakeLlmServer server{FakeLlmServer::Flavour::LmStudio};
    FakeSwarmServer swarm;
};

QByteArray big_table() {
    QByteArray table = bom + "id,category,keyword,tags\n";
    for (int id = 1; id <= 1500; ++id)
        table += u"%1,旅行 国内,箱根・温泉・宿・秋・紅葉,週末 癒し\n"_s.arg(id).toUtf8();
    return table;
}

// A picture no compression shrinks much, about 1.2 MB as PNG.
QImage noise_picture() {
    QImage image(640, 480, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random() & 0xFFFFFF);
    }
    return image;
}

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void settings_save() {
        Scene s;
        s.store.set("LAST_PROMPT", std::string(20000, 'x'));
        const auto before = s.files();
        s.disk.leave_room(0);

        execute_csv_gen(s.context(), {u"温泉"_s, u"旅行"_s, u"週末"_s, TableMode::append});

        QCOMPARE(s.failures(), QStringList{u"❌ エラー: config.json: "_s + s.disk.error_text()});
        QCOMPARE(s.files(), before);
        QVERIFY(s.server.requests().empty()); // the run stopped at the save
    }

    void keyword_table_write() {
        Scene s;
        write_bytes(s.path(u"keywords.csv"_s), big_table());
        s.server.set_default_chat_reply(
            {200, FakeLlmServer::chat_reply_body("1,旅行 国内,温泉・宿,週末\n2,旅行,紅葉・寺,秋")});
        const auto before = s.files();
        s.disk.leave_room(16 * 1024); // the settings fit, the table rewritten whole does not

        execute_csv_gen(s.context(), {u"温泉"_s, u"旅行"_s, u"週末"_s, TableMode::append});

        QCOMPARE(s.failures(), QStringList{u"❌ エラー: "_s + s.disk.error_text()});
        QCOMPARE(s.files(), before);
    }

    void article_write() {
        Scene s;
        write_bytes(s.path(u"keywords.csv"_s), big_table());
        QVERIFY(!make_folder(article_folder(s.disk.path())));
        write_bytes(s.path(u"articles/articles_1.txt"_s), "<h1>前の記事</h1>\n<p>本文</p>");
        s.store.set("LAST_CSV", "keywords.csv");
        QVERIFY(!s.store.save_config_to_file());
        s.server.set_default_chat_reply(
            {200, FakeLlmServer::chat_reply_body("<h1>新しい記事</h1>\n" + std::string(200000, 'a'))});
        const auto before = s.files();
        s.disk.leave_room(16 * 1024);

        execute_html_gen_logic(s.context(), u"1"_s, u"書いてください"_s, {});

        QCOMPARE(s.failures(), QStringList{u"❌ ロジック実行エラー: "_s + s.disk.error_text()});
        QCOMPARE(s.files(), before); // the article and HTML_GEN_NEXT_ID as they were
    }

    void thumbnail_write() {
        Scene s;
        QVERIFY(!make_folder(image_folder(s.disk.path())));
        write_bytes(s.path(u"articles/generated_images/th_1.png"_s), "an earlier thumbnail");
        s.swarm.set_picture(std::string(300000, 'p'));
        const auto before = s.files();
        s.disk.leave_room(16 * 1024);

        const std::optional<QString> thumbnail = generate_swarm_image(
            s.store, s.log_sink(), s.clock, s.disk.path(), u"cat"_s, u"64"_s, u"64"_s, QString());

        QVERIFY(!thumbnail);
        QCOMPARE(s.failures(), QStringList{u"❌ [SwarmUI] 通信失敗: "_s + s.disk.error_text()});
        QCOMPARE(s.files(), before); // no new thumbnail file, not even an empty one
    }

    void title_overlay_rewrite() {
        Scene s;
        QVERIFY(!make_folder(image_folder(s.disk.path())));
        const QString thumbnail = s.path(u"articles/generated_images/th_1.png"_s);
        QVERIFY(noise_picture().save(thumbnail));
        const auto before = s.files();
        s.disk.leave_room(16 * 1024);

        QVERIFY(!draw_title_on_image(s.store, s.log_sink(), thumbnail, u"箱根の温泉"_s));

        QCOMPARE(s.failures(), QStringList{u"❌ 合成失敗: "_s + s.disk.error_text()});
        QCOMPARE(s.files(), before);
    }
};

QTEST_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
