/*
 * Exercises the SwarmUI image client over real local HTTP, with fake servers standing in for
 * SwarmUI and LM Studio and a clock that records the waits asked of it. Apart from the check of
 * URL encoding, a test builds a fresh Scene, scripts the answers it needs, runs the client once or
 * twice, and then compares the log lines, the recorded requests and the files left in the image
 * folder. Replies, settings and launch scripts have to be in place before the run, because the
 * client reads them while it works. The `_data` slots supply the rows for the slot of the same
 * name. The log texts are spelled out again here, so a change of wording in the client has to be
 * made in both places.
 */
#include "fakes/fake_llm_server.h"
#include "fakes/fake_swarm_server.h"
#include "fakes/faulty_proxy.h"
#include "support/file_helpers.h"
#include "support/outside_programs.h"
#include "support/settings_fixture.h"

#include "core/article_files.h"
#include "imaging/swarm_client.h"
#include "imaging/swarm_image_answer.h"
#include "platform/http_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QThread>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Logged when nothing answers and no launch script can be found. It comes before the hint, and no
// wait follows it.
const QString not_running =
    u"⚠️ [SwarmUI] 未起動。設定で起動用batのパスを指定してください。"_s;
const QString confirmed = u"✅ [SwarmUI] 起動完了を確認しました。"_s;
const QString incomplete = u"❌ [SwarmUI] 画像データが不完全です。"_s;
// Only the beginning of the line is fixed, since the error text behind it varies. Tests therefore
// use startsWith and, in most places, also check that something follows the prefix.
const QString failed_prefix = u"❌ [SwarmUI] 通信失敗: "_s;
const QString start_error_prefix = u"❌ [SwarmUI] 起動エラー: "_s;

// `file` is the script's bare file name. The hints further down show the full path instead.
QString trying(const QString& file) {
    return u"🎨 [SwarmUI] 自動起動を試みます: %1"_s.arg(file);
}
// `seconds` is the time waited so far, in steps of 5 from 5 up to 180.
QString waiting(int seconds) {
    return u"⏳ [SwarmUI] 起動待機中... (%1秒)"_s.arg(seconds);
}
// Takes text rather than numbers because the log repeats the size as the caller typed it. For
// "abc" and "720" the line shows abcx720, although the request carries 1024 and 1024.
QString generating(const QString& width, const QString& height) {
    return u"🎨 [SwarmUI] 画像生成開始... (%1x%2)"_s.arg(width, height);
}
QString saved(const QString& name) {
    return u"✅ [SwarmUI] 保存完了: %1"_s.arg(name);
}
// The line after a failure that says what to do, up to the settings it names.
QString unreachable_hint(const QString& address, const QString& script) {
    // `script` is the setting followed by a note on its state, or the note alone when nothing is
    // set, so the caller passes the finished text.
    return u"💡 [SwarmUI] %1 に接続できませんでした。⚙ 設定 の「SwarmUI "
           u"URL」と「起動バッチ」（SWARM_BAT_PATH: %2）"
           "を確認してください。"_s.arg(address, script);
}
// The script comes first here and the address second, the reverse of unreachable_hint. The 180
// seconds in the text are 36 waits of 5 s and have to change together with them.
QString never_answered_hint(const QString& script, const QString& address) {
    return u"💡 [SwarmUI] 起動バッチ %1 を実行しましたが、%2 は180秒たっても応答しませんでした。SwarmUI "
           "の画面に出たエラーと、⚙ 設定 の「SwarmUI URL」がそのアドレスかを確認してください。"_s.arg(
               script, address);
}
// `status` is either empty or carries its own leading space, as in " (HTTP 500)". Callers compare
// with startsWith, since the logged line may go on after this part.
QString refused_hint(const QString& address, const QString& status) {
    return u"💡 [SwarmUI] %1 が画像生成を断りました%2。"_s.arg(address, status);
}

// Bytes that no compression shrinks, so a size in bytes is exactly what a test asks for.
std::string noise(std::size_t size) {
    std::string bytes(size, '\0');
    // The fixed start value makes the bytes the same on every run, and a shorter result is the
    // beginning of a longer one: noise(3000) equals the first 3000 bytes of noise(4000). The value
    // must not be 0, because shifting and xoring 0 gives 0 for ever.
    std::uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

std::string jpeg_picture() {
    QImage image(64, 64, QImage::Format_RGB32);
    // Four random bytes for each of the 64 x 64 pixels, 16384 in all. Random pixels compress
    // badly, which keeps the JPEG above the 2000 bytes the client asks for; a plain picture could
    // fall below. The top byte of each pixel is then forced to 0xFF.
    const std::string pixels = noise(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y,
                           0xFF000000u | (reinterpret_cast<const std::uint32_t*>(pixels.data())[y * 64 + x]));
    return encoded_image(image, "JPG", 95).toStdString();
}

// Looks only at whether the exchange completed, not at the status, so an error page counts as an
// answer too. The short timeouts keep one try from holding up the polling loop below.
bool answers(int port) {
    platform::HttpRequest probe;
    probe.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    probe.connect_timeout = 200ms;
    probe.wait_timeout = 200ms;
    return platform::http_send(probe).completed;
}

// Waits, for real, until a server started by a script answers on `port`.
void wait_until_answering(int port) {
    // Gives up after about 10 s without reporting it, so a server that never comes up cannot hang
    // the run. The caller notices only through the log lines it compares afterwards.
    QElapsedTimer timer;
    timer.start();
    while (!answers(port) && timer.elapsed() < 10000)
        QThread::msleep(20);
}

// The last argument turns exceptions off: a body that is not JSON gives a discarded value here
// instead of throwing out of the parser.
nlohmann::json body_of(const RecordedRequest& request) {
    return nlohmann::json::parse(request.body, nullptr, false);
}

} // namespace

class TestSwarmClient : public QObject {
    Q_OBJECT

    // SwarmUI and LM Studio fakes, with the settings pointing at them.
    struct Scene {
        // The two slashes added to the address make each scene that keeps it check that trailing
        // slashes are dropped before a path is appended. The language model answers "japan"
        // whatever it is asked, so that word in a prompt shows that its answer was used.
        Scene() {
            f.store.set("SWARM_URL", swarm.base_url() + "//");
            f.store.set("LMSTUDIO_URL", llm.base_url());
            llm.set_default_chat_reply(scripted_reply(200, FakeLlmServer::chat_reply_body("japan")));
        }
        // Ends a server process that a launch script may have left running. The destructor body
        // runs before the members are destroyed, so the folder with the pid file still exists at
        // this point.
        ~Scene() { stop_process_in(f.dir.filePath(u"swarm.pid"_s)); }

        // Runs the whole client: probe, start if needed, session, generation, download and saving.
        // An empty result means that no picture was stored; the reason, if one was given, is in
        // the log.
        std::optional<QString> generate(const QString& keyword = u"cat"_s, const QString& width = u"1280"_s,
                                        const QString& height = u"720"_s, const QString& extra = {}) {
            return generate_swarm_image(f.store, f.log_sink(), f.clock, f.dir.path(), keyword, width, height,
                                        extra);
        }
        // Only the first part of generate(): probing, starting the script and waiting, without
        // asking for a picture.
        bool ensure() { return ensure_swarm_running(f.store, f.log_sink(), f.clock); }
        // Gives the latest generation request, or an empty one if none was sent. Calling back() on
        // an empty list would be undefined, whereas an empty request merely makes the comparison
        // fail.
        RecordedRequest generation() const {
            const auto sent = swarm.requests_to("POST", "/API/GenerateText2Image");
            return sent.empty() ? RecordedRequest{} : sent.back();
        }
        // Sorted by name, so the list can be compared directly. It is empty as well when the
        // folder was never created, which is what the failure tests rely on.
        QStringList images() const {
            return QDir(image_folder(f.dir.path())).entryList(QDir::Files, QDir::Name);
        }
        // Reads the clock at the moment of the call. Tests call it after the run, so the expected
        // name follows whatever time the run left on the clock.
        QString thumbnail_name() const { return u"th_%1.png"_s.arg(platform::seconds_since_epoch(f.clock)); }

        // A launch script in a folder with a space in its name. It records its start and working
        // directory, then runs `then`.
        QString launch_script(const QString& name, const QString& then, bool executable = true) {
            const QString folder = f.dir.filePath(u"Swarm UI"_s);
            QDir().mkpath(folder);
            const QString path = QDir(folder).filePath(name);
            // The single quotes keep the path in one piece despite the space in the folder name.
            // `>>` appends, so a second start would show up as a second line in the .calls file,
            // while `>` keeps only the latest working directory.
            QString text = u"#!/bin/sh\necho started >> '%1.calls'\npwd > '%1.cwd'\n"_s.arg(path);
            // exec puts the program in place of the shell, so no shell is left waiting around it.
            // With nothing to run, the script ends right after its two records.
            if (!then.isEmpty())
                text += u"exec "_s + then + u'\n';
            write_bytes(path, text.toUtf8());
            // Without the execute bit the file can be read but not run directly, which tests the
            // way through the shell.
            QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                   : QFile::ReadOwner | QFile::WriteOwner);
            f.store.set("SWARM_BAT_PATH", path.toStdString());
            return path;
        }
        // The fake SwarmUI as a process of its own on `port`.
        QString swarm_command(int port, const QString& options) const {
            // `options` stands outside the quotes on purpose, so the shell splits
            // "--start-delay-ms 300" into two arguments; a path inside it needs quotes of its own.
            // The pid file has to be the one that the destructor of Scene reads.
            return u"'%1' --port %2 --pid-file '%3' --lifetime-ms 30000 %4"_s
                .arg(test_binary(u"fake_swarm_server"_s))
                .arg(port)
                .arg(f.dir.filePath(u"swarm.pid"_s), options);
        }

        // Declared first and therefore destroyed last, so the settings and the folder outlive both
        // servers.
        SettingsFixture f;
        FakeSwarmServer swarm;
        FakeLlmServer llm{FakeLlmServer::Flavour::LmStudio};
    };

private Q_SLOTS:
    // The body is compared as text, so the order of the keys and the way numbers are written count
    // as well, not just the values.
    void the_generation_body_byte_for_byte_data() {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("session_has_id");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("extra prompt")
            << u"watercolor, soft light"_s << true
            << QByteArray(
                   R"({"session_id":"F4KE5E551","prompt":"masterpiece, best quality, a red fox, watercolor, )"
                   R"(soft light, professional illustration","negative_prompt":"bad anatomy, text, low quality",)"
                   R"("model":"SDXL/sd_xl_base_1.0.safetensors","images":1,"width":1280,"height":720,)"
                   R"("cfg_scale":7,"steps":25,"sampler":"euler_a"})");
        // Two fallbacks in one row: an empty extra prompt leaves its place between the commas,
        // giving ", , ", and a session answer without an id sends null instead of stopping the
        // run.
        QTest::newRow("empty extra prompt, session without id")
            << QString() << false
            << QByteArray(
                   R"({"session_id":null,"prompt":"masterpiece, best quality, a red fox, , professional )"
                   R"(illustration","negative_prompt":"bad anatomy, text, low quality",)"
                   R"("model":"SDXL/sd_xl_base_1.0.safetensors","images":1,"width":1280,"height":720,)"
                   R"("cfg_scale":7,"steps":25,"sampler":"euler_a"})");
    }
    void the_generation_body_byte_for_byte() {
        QFETCH(QString, extra);
        QFETCH(bool, session_has_id);
        QFETCH(QByteArray, body);
        Scene s;
        s.f.store.set("SWARM_MODEL", "SDXL/sd_xl_base_1.0.safetensors");
        // Still a valid JSON object, only without session_id. An answer that is no object is a
        // failure, tested in bad_answers_are_logged.
        if (!session_has_id)
            s.swarm.set_session_reply(scripted_reply(200, R"({"user_id":"local","version":"0.9.0.0"})"));

        const std::optional<QString> path = s.generate(u"a red fox"_s, u"1280"_s, u"720"_s, extra);
        QVERIFY(path);
        QCOMPARE(QByteArray::fromStdString(s.generation().body), body);
        QCOMPARE(s.generation().header("Content-Type"), std::string("application/json"));

        // The whole exchange, in order, on the base address without its trailing "/"s.
        const std::vector<RecordedRequest> sent = s.swarm.requests();
        // One probe, one session, one generation and one download. A repeated probe or a retry
        // would change the count.
        QCOMPARE(sent.size(), std::size_t(4));
        QCOMPARE(sent[0].method + " " + sent[0].path, std::string("GET /"));
        QCOMPARE(sent[1].method + " " + sent[1].path, std::string("POST /API/GetNewSession"));
        QCOMPARE(sent[1].body, std::string("{}"));
        QCOMPARE(sent[2].method + " " + sent[2].path, std::string("POST /API/GenerateText2Image"));
        // The space in the file name must reach the server as %20, since a raw space would break
        // the request line.
        QCOMPARE(sent[3].method + " " + sent[3].path,
                 std::string("GET /View/local/raw/2024-05-19/a%20cat-1.png"));
        // The keyword is plain Latin, so no translation may be asked for.
        QVERIFY(s.llm.requests().empty());

        QCOMPARE(*path, QDir(image_folder(s.f.dir.path())).filePath(s.thumbnail_name()));
        QCOMPARE(s.f.log_lines(), (QStringList{generating(u"1280"_s, u"720"_s), saved(s.thumbnail_name())}));
        // The first probe was answered, so there was nothing to wait for.
        QVERIFY(s.f.clock.sleeps().empty());
    }

    void width_and_height_data() {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<qlonglong>("sent_width");
        QTest::addColumn<qlonglong>("sent_height");
        QTest::newRow("plain") << u"1280"_s << u"720"_s << 1280LL << 720LL;
        // One unreadable value replaces both: "abc" with "720" gives 1024 x 1024, not 1024 x 720.
        QTest::newRow("not a number") << u"abc"_s << u"720"_s << 1024LL << 1024LL;
        // Surrounding blanks and a plus sign are accepted, so " 640 " and "+480" become 640 and
        // 480.
        QTest::newRow("blanks and signs") << u" 640 "_s << u"+480"_s << 640LL << 480LL;
        // Readable numbers go through as they are, even a negative one or zero. Judging the size
        // is left to the server.
        QTest::newRow("no range test") << u"-5"_s << u"0"_s << -5LL << 0LL;
        QTest::newRow("full-width digits") << u"１２８０"_s << u"７２０"_s << 1280LL << 720LL;
        QTest::newRow("fraction") << u"1280"_s << u"12.5"_s << 1024LL << 1024LL;
        QTest::newRow("empty") << QString() << QString() << 1024LL << 1024LL;
        QTest::newRow("sign alone") << u"-"_s << u"720"_s << 1024LL << 1024LL;
        // Twenty nines do not fit into 64 bits. That counts as unreadable, so the valid "1" beside
        // it is replaced by 1024 too.
        QTest::newRow("too large to count") << u"99999999999999999999"_s << u"1"_s << 1024LL << 1024LL;
    }
    void width_and_height() {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(qlonglong, sent_width);
        QFETCH(qlonglong, sent_height);
        Scene s;
        QVERIFY(s.generate(u"cat"_s, width, height));
        QCOMPARE(s.f.log_lines().value(0), generating(width, height));
        const nlohmann::json body = body_of(s.generation());
        // Read as a signed 64-bit number so that the -5 row compares correctly.
        QCOMPARE(body["width"].get<long long>(), sent_width);
        QCOMPARE(body["height"].get<long long>(), sent_height);
    }

    // The rows sit on the edges of three ranges of characters. The ideographs run from 亜 (U+4E9C)
    // to 熙 (U+7199), so 日 (U+65E5) is inside, while 丁 (U+4E01) lies just before and 語 (U+8A9E) far
    // behind.
    void japanese_script_is_translated_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("translated");
        QTest::newRow("日本") << u"日本"_s << true;
        QTest::newRow("ねこ") << u"ねこ"_s << true;
        QTest::newRow("katakana") << u"ネコ"_s << true;
        QTest::newRow("first hiragana ぁ") << u"ぁ"_s << true;
        QTest::newRow("last katakana ヶ") << u"ヶ"_s << true;
        QTest::newRow("first ideograph 亜") << u"亜"_s << true;
        QTest::newRow("last ideograph 熙") << u"熙"_s << true;
        // One character inside a range is enough, and then the whole keyword is translated: the
        // prompt holds "japan" alone, not "cat japan".
        QTest::newRow("mixed with Latin") << u"cat 日本"_s << true;
        // An everyday word, yet U+732B lies above U+7199, so it goes into the prompt untranslated.
        // Widening the range would change this row and the two after it.
        QTest::newRow("猫") << u"猫"_s << false;
        QTest::newRow("犬") << u"犬"_s << false;
        QTest::newRow("語") << u"語"_s << false;
        QTest::newRow("ゔ after the hiragana range") << u"ゔ"_s << false;
        QTest::newRow("ヷ after the katakana range") << u"ヷ"_s << false;
        QTest::newRow("丁 before the ideograph range") << u"丁"_s << false;
        QTest::newRow("Latin") << u"cat"_s << false;
        QTest::newRow("accented Latin") << u"café"_s << false;
    }
    void japanese_script_is_translated() {
        QFETCH(QString, keyword);
        QFETCH(bool, translated);
        Scene s;
        QVERIFY(s.generate(keyword));
        const std::string prompt = body_of(s.generation())["prompt"].get<std::string>();
        if (translated) {
            QCOMPARE(prompt, std::string("masterpiece, best quality, japan, , professional illustration"));
            QCOMPARE(s.llm.requests().size(), std::size_t(1));
            // Searched for anywhere in the log, so the test does not depend on where the
            // translation line falls among the others.
            QVERIFY(s.f.log_lines().contains(u"🔤 [LM Studio] 翻訳中: %1"_s.arg(keyword)));
        } else {
            QCOMPARE(QString::fromStdString(prompt),
                     u"masterpiece, best quality, %1, , professional illustration"_s.arg(keyword));
            QVERIFY(s.llm.requests().empty());
        }
    }

    void picture_forms_data() {
        QTest::addColumn<FakeSwarmServer::AnswerForm>("form");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("download"); // the path as requested; empty: no download
        QTest::newRow("relative path with spaces")
            << FakeSwarmServer::AnswerForm::ServerPath << u"View/local/raw/2024-05-19/a cat-1.png"_s
            << u"/View/local/raw/2024-05-19/a%20cat-1.png"_s;
        QTest::newRow("leading slash")
            << FakeSwarmServer::AnswerForm::ServerPath << u"/images/x.png"_s << u"/images/x.png"_s;
        // Any number of leading slashes becomes one. Left as they are, "//images" right after the
        // host would be a different path.
        QTest::newRow("several leading slashes")
            << FakeSwarmServer::AnswerForm::ServerPath << u"///images/x.jpeg"_s << u"/images/x.jpeg"_s;
        // In a server path # and ? belong to the file name, so they become %23 and %3F; otherwise
        // the name would be cut off at the fragment or the query. 猫 is sent as its three UTF-8
        // bytes, %E7%8C%AB.
        QTest::newRow("Japanese and reserved characters")
            << FakeSwarmServer::AnswerForm::ServerPath << u"View/local/raw/猫 #1?.jpg"_s
            << u"/View/local/raw/%E7%8C%AB%20%231%3F.jpg"_s;
        QTest::newRow("absolute address with spaces")
            << FakeSwarmServer::AnswerForm::Address << u"View/local/raw/2024-05-19/a cat-1.png"_s
            << u"/View/local/raw/2024-05-19/a%20cat-1.png"_s;
        // An escape that is already there must not be escaped again, or %20 would turn into %2520
        // and name another file.
        QTest::newRow("absolute address already encoded")
            << FakeSwarmServer::AnswerForm::Address << u"View/local/raw/a%20cat-1.png"_s
            << u"/View/local/raw/a%20cat-1.png"_s;
        // The percent sign in "100%.jpg" is followed by a dot rather than two hex digits, so it is
        // taken literally and becomes %25.
        QTest::newRow("absolute address with Japanese and a stray percent")
            << FakeSwarmServer::AnswerForm::Address << u"View/local/raw/猫 100%.jpg"_s
            << u"/View/local/raw/%E7%8C%AB%20100%25.jpg"_s;
        QTest::newRow("data address") << FakeSwarmServer::AnswerForm::DataUrl << QString() << QString();
        QTest::newRow("bare Base64") << FakeSwarmServer::AnswerForm::Base64 << QString() << QString();
    }
    void picture_forms() {
        QFETCH(FakeSwarmServer::AnswerForm, form);
        QFETCH(QString, path);
        QFETCH(QString, download);
        Scene s;
        // These bytes are no real image. That they arrive on disk unchanged shows that the client
        // neither decodes nor checks the picture format.
        const std::string picture = noise(5000);
        s.swarm.set_picture(picture);
        s.swarm.set_answer_form(form);
        // Rows without a path leave the path of the fake server as it is.
        if (!path.isEmpty())
            s.swarm.set_picture_path(path.toStdString());

        const std::optional<QString> saved_path = s.generate();
        QVERIFY(saved_path);
        QCOMPARE(read_bytes(*saved_path), QByteArray::fromStdString(picture));
        const auto downloads = s.swarm.requests_to("GET", download.toStdString());
        QCOMPARE(downloads.size(), std::size_t(download.isEmpty() ? 0 : 1));
        // Three requests are the probe, the session and the generation; a fourth is the download.
        // Pictures inside the answer must not cause one.
        QCOMPARE(s.swarm.requests().size(), std::size_t(download.isEmpty() ? 3 : 4));
    }

    void pictures_under_2000_bytes_are_incomplete_data() {
        QTest::addColumn<FakeSwarmServer::AnswerForm>("form");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("kept");
        // Both forms share the same limit, which counts decoded bytes: 1999 bytes make 2668 Base64
        // characters, and the picture is still refused.
        for (const auto& [name, form] : {std::pair{"downloaded", FakeSwarmServer::AnswerForm::ServerPath},
                                         std::pair{"Base64", FakeSwarmServer::AnswerForm::Base64}}) {
            QTest::addRow("%s, 1999 bytes", name) << form << 1999 << false;
            QTest::addRow("%s, 2000 bytes", name) << form << 2000 << true;
            QTest::addRow("%s, empty", name) << form << 0 << false;
        }
    }
    void pictures_under_2000_bytes_are_incomplete() {
        QFETCH(FakeSwarmServer::AnswerForm, form);
        QFETCH(int, size);
        QFETCH(bool, kept);
        Scene s;
        s.swarm.set_answer_form(form);
        s.swarm.set_picture(noise(std::size_t(size)));
        const std::optional<QString> path = s.generate();
        QCOMPARE(path.has_value(), kept);
        // value(1) gives an empty string when there is no second line, so the test fails cleanly
        // instead of reading past the list.
        QCOMPARE(s.f.log_lines().value(1), kept ? saved(s.thumbnail_name()) : incomplete);
        // A refused picture must not leave a file behind, not even an empty one.
        QCOMPARE(s.images(), kept ? QStringList{s.thumbnail_name()} : QStringList{});
    }

    void absolute_addresses_are_encoded_like_paths_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("blank") << u"http://127.0.0.1:7801/View/a cat.png"_s
                               << QByteArray("http://127.0.0.1:7801/View/a%20cat.png");
        // Existing escapes are copied as written, so the lower-case %e7 is not rewritten to %E7.
        QTest::newRow("escapes kept, either case")
            << u"http://h/View/a%20cat%e7.png"_s << QByteArray("http://h/View/a%20cat%e7.png");
        // %2F has to stay encoded: decoded to "/", it would split one segment into two and name a
        // different resource.
        QTest::newRow("an encoded slash stays one")
            << u"http://h/a%2Fb/c d.png"_s << QByteArray("http://h/a%2Fb/c%20d.png");
        QTest::newRow("stray percent") << u"http://h/100%.png"_s << QByteArray("http://h/100%25.png");
        // "%4." has only one hex digit, so the percent sign is literal and "a%4.png" becomes
        // "a%254.png".
        QTest::newRow("half an escape") << u"http://h/a%4.png"_s << QByteArray("http://h/a%254.png");
        QTest::newRow("reserved characters in a segment")
            << u"https://h/a(1)+b=c.png"_s << QByteArray("https://h/a%281%29%2Bb%3Dc.png");
        // After the question mark, = and & separate the parameters and stay, while in the row
        // above = is part of a name and becomes %3D. Blanks and stray percent signs are encoded in
        // both places.
        QTest::newRow("query keeps its meaning")
            << u"http://h/x.png?v=1 2&size=full%"_s << QByteArray("http://h/x.png?v=1%202&size=full%25");
        // In a full address # starts the fragment and is kept. In a server path the same character
        // belongs to the name and is encoded.
        QTest::newRow("fragment") << u"http://h/猫.png#top"_s << QByteArray("http://h/%E7%8C%AB.png#top");
        // No path is added: neither this address nor the one in the next row gains a slash after
        // the host.
        QTest::newRow("host alone") << u"http://h:7801"_s << QByteArray("http://h:7801");
        QTest::newRow("query straight after the host") << u"http://h?a b"_s << QByteArray("http://h?a%20b");
    }
    // Calls the encoder directly, without a Scene, so the hosts in the rows are never contacted.
    void absolute_addresses_are_encoded_like_paths() {
        QFETCH(QString, address);
        QFETCH(QByteArray, url);
        QCOMPARE(QByteArray::fromStdString(absolute_picture_url(address)), url);
    }

    void swarm_errors_are_logged_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // An error can come with status 200, so the client has to look for the "error" field even
        // in an answer that looks successful.
        QTest::newRow("misspelled model")
            << 200 << QByteArray::fromStdString(FakeSwarmServer::error_reply("Invalid model specified.").body)
            << u"Invalid model specified."_s;
        QTest::newRow("with an error status of its own")
            << 500 << QByteArray(R"({"error":"Model 'x.safetensors' not found."})")
            << u"Model 'x.safetensors' not found."_s;
        QTest::newRow("Japanese") << 200 << QByteArray(R"({"error":"モデルが見つかりません"})")
                                  << u"モデルが見つかりません"_s;
        // Each control character becomes one blank, which keeps the message on one log line: "\n"
        // gives one blank, "\r\n\t" gives three.
        QTest::newRow("on several lines")
            << 200 << QByteArray(R"({"error":"first\nsecond\r\n\tthird"})") << u"first second   third"_s;
        QTest::newRow("Unicode line separators")
            << 200 << QByteArray(R"({"error":"a\u2028b\u0085c"})") << u"a b c"_s;
        // Cut after 300 characters, with three dots added, so a huge message cannot flood the log.
        QTest::newRow("long") << 200
                              << QByteArray::fromStdString(
                                     FakeSwarmServer::error_reply(std::string(5000, 'e')).body)
                              << QString(300, u'e') + u"..."_s;
        // An error that is no string is logged as its compact JSON text, so its content is not
        // lost.
        QTest::newRow("not text") << 200 << QByteArray(R"({"error":{"code":7,"reason":"busy"}})")
                                  << uR"({"code":7,"reason":"busy"})"_s;
    }
    void swarm_errors_are_logged() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        Scene s;
        s.swarm.push_generation_reply(scripted_reply(status, body.toStdString()));
        QVERIFY(!s.generate());
        const QStringList lines = s.f.log_lines();
        // The start line, the error and the hint, in that order. The hint names the status only
        // when it is not 200, because with 200 the number explains nothing.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.mid(0, 2),
                 (QStringList{generating(u"1280"_s, u"720"_s), u"❌ [SwarmUI] 生成エラー: "_s + error}));
        // Then where it was asked, and which settings to look at.
        QVERIFY2(lines[2].startsWith(refused_hint(QString::fromStdString(s.swarm.base_url()),
                                                  status == 200 ? QString() : u" (HTTP %1)"_s.arg(status))),
                 qPrintable(lines[2]));
        QVERIFY(s.images().isEmpty());
    }

    // No result and no failure line; a refusal by status gets a hint with the address.
    void answers_without_pictures_give_nothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hint");
        // The status decides: with 500, even a well-formed list of images is not used.
        QTest::newRow("server error status") << 500 << QByteArray(R"({"images":["View/x.png"]})") << true;
        // A body that is not JSON gets only the hint here, because the status already explains the
        // failure. With status 200 the same kind of body is logged as a failed exchange, see
        // bad_answers_are_logged.
        QTest::newRow("not JSON with another status") << 502 << QByteArray("Bad Gateway") << true;
        // With status 200 and no usable list the run ends without a further line, so the log stops
        // after the start of the generation.
        QTest::newRow("empty images") << 200 << QByteArray(R"({"images":[]})") << false;
        QTest::newRow("images not a list") << 200 << QByteArray(R"({"images":"View/x.png"})") << false;
        QTest::newRow("a JSON list") << 200 << QByteArray(R"(["View/x.png"])") << false;
    }
    void answers_without_pictures_give_nothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hint);
        Scene s;
        s.swarm.push_generation_reply(scripted_reply(status, body.toStdString()));
        QVERIFY(!s.generate());
        const QStringList lines = s.f.log_lines();
        QCOMPARE(lines.value(0), generating(u"1280"_s, u"720"_s));
        QCOMPARE(lines.size(), hint ? 2 : 1);
        if (hint)
            QVERIFY2(lines[1].startsWith(refused_hint(QString::fromStdString(s.swarm.base_url()),
                                                      u" (HTTP %1)"_s.arg(status))),
                     qPrintable(lines[1]));
        QVERIFY(s.images().isEmpty());
    }

    // A SwarmUI that stops answering mid-run: the failure line, then the address that was tried.
    void a_failed_exchange_names_the_address() {
        Scene s;
        FaultyProxy proxy(s.swarm.port());
        // The fault is tied to the generation request alone. The probe and the session request
        // pass through the proxy, so the run gets past the check that SwarmUI is there.
        proxy.set_fault("POST /API/GenerateText2Image", FaultyProxy::Fault::Reset);
        // Replaces the address that Scene stored. The hint must show this one, since it is what
        // the settings hold, not the server behind the proxy.
        s.f.store.set("SWARM_URL", proxy.base_url());
        QVERIFY(!s.generate());
        const QStringList lines = s.f.log_lines();
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[1].startsWith(failed_prefix), qPrintable(lines[1]));
        QCOMPARE(lines[2],
                 u"💡 [SwarmUI] 接続先は %1 です（⚙ 設定 の「SwarmUI URL」）。SwarmUI "
                 "が動いているか確認してください。"_s.arg(QString::fromStdString(proxy.base_url())));
    }

    void bad_answers_are_logged_data() {
        QTest::addColumn<QByteArray>("generation"); // the generation answer's body; empty: a picture
        QTest::addColumn<QByteArray>("session");    // the new-session answer's body; empty: a session
        QTest::addColumn<int>("download_status");   // 0: the picture is served
        QTest::addColumn<int>("download_size");
        QTest::addColumn<QString>("line"); // the last log line, or its beginning
        QTest::newRow("generation answer not JSON")
            << QByteArray("<html>busy</html>") << QByteArray() << 0 << 0 << failed_prefix;
        QTest::newRow("first picture not text")
            << QByteArray(R"({"images":[42]})") << QByteArray() << 0 << 0 << failed_prefix;
        // The extension is compared with its case, so ".PNG" does not mark a path. The text then
        // goes to the Base64 decoder and fails there.
        QTest::newRow(".PNG is read as Base64")
            << QByteArray(R"({"images":["images/x.PNG"]})") << QByteArray() << 0 << 0 << failed_prefix;
        // Padding may only stand at the end; here four more characters follow the "=".
        QTest::newRow("Base64 that does not decode")
            << QByteArray(R"({"images":["data:image/png;base64,iVBORw0KGgo=AAAA"]})") << QByteArray() << 0
            << 0 << failed_prefix;
        QTest::newRow("Base64 of the wrong length")
            << QByteArray(R"({"images":["data:image/png;base64,abc"]})") << QByteArray() << 0 << 0
            << failed_prefix;
        // Ends as an incomplete picture rather than a failed exchange: the decoding raises no
        // error but yields fewer than 2000 bytes.
        QTest::newRow("data address with garbage")
            << QByteArray(R"({"images":["data:image/png;base64,@@@!!!"]})") << QByteArray() << 0 << 0
            << incomplete;
        QTest::newRow("session answer not JSON")
            << QByteArray() << QByteArray("Internal Server Error") << 0 << 0 << failed_prefix;
        QTest::newRow("session answer a JSON list")
            << QByteArray() << QByteArray("[1]") << 0 << 0 << failed_prefix;
        QTest::newRow("picture path answers 404") << QByteArray() << QByteArray() << 404 << 9 << incomplete;
        // An error page is no picture, however long it is.
        QTest::newRow("picture path answers 404 with a long page")
            << QByteArray() << QByteArray() << 404 << 5000 << incomplete;
        // One byte short of the limit, so a successful status does not help either.
        QTest::newRow("picture path answers 200 with too little")
            << QByteArray() << QByteArray() << 200 << 1999 << incomplete;
    }
    void bad_answers_are_logged() {
        QFETCH(QByteArray, generation);
        QFETCH(QByteArray, session);
        QFETCH(int, download_status);
        QFETCH(int, download_size);
        QFETCH(QString, line);
        Scene s;
        // An empty column keeps the normal answer of the fake server, so each row breaks exactly
        // one step of the exchange.
        if (!generation.isEmpty())
            s.swarm.push_generation_reply(scripted_reply(200, generation.toStdString()));
        if (!session.isEmpty())
            s.swarm.set_session_reply(scripted_reply(200, session.toStdString(), "text/plain"));
        if (download_status != 0)
            s.swarm.set_download_reply(
                scripted_reply(download_status, noise(std::size_t(download_size)), "text/html"));

        QVERIFY(!s.generate());
        const QStringList lines = s.f.log_lines();
        // Just two lines: the server did answer, so no hint about the address follows as it does
        // in a_failed_exchange_names_the_address.
        QCOMPARE(lines.size(), 2);
        // Expected for the broken session answers too, so this line has to be logged before the
        // session is requested.
        QCOMPARE(lines[0], generating(u"1280"_s, u"720"_s));
        if (line == incomplete)
            QCOMPARE(lines[1], incomplete);
        else
            QVERIFY2(lines[1].startsWith(line) && lines[1].size() > line.size(), qPrintable(lines[1]));
        QVERIFY(s.images().isEmpty());
    }

    void an_address_that_cannot_be_reached_is_logged() {
        Scene s;
        // The picture lives on another port than SwarmUI itself, and nothing listens there. The
        // failure shows that an absolute address is used as given.
        const int closed = free_local_port();
        s.swarm.push_generation_reply(scripted_reply(
            200, "{\"images\":[\"http://127.0.0.1:" + std::to_string(closed) + "/View/x.png\"]}"));
        QVERIFY(!s.generate());
        QVERIFY(s.f.log_lines().value(1).startsWith(failed_prefix));
    }

    void jpeg_is_stored_unchanged_as_png() {
        Scene s;
        const std::string jpeg = jpeg_picture();
        // Checks the test's own input: a smaller JPEG would be refused as incomplete, and the test
        // would fail for the wrong reason.
        QVERIFY(jpeg.size() >= 2000);
        s.swarm.set_picture(jpeg);
        const std::optional<QString> path = s.generate();
        // The name ends in .png although the content is JPEG. The bytes are stored as received,
        // without converting them.
        QVERIFY(path && path->endsWith(u".png"_s));
        QCOMPARE(read_bytes(*path), QByteArray::fromStdString(jpeg));
    }

    void runs_in_the_same_second_keep_their_own_pictures() {
        Scene s;
        // The first picture is also the beginning of the second, so it is the size that tells the
        // two files apart.
        const std::string first = noise(3000);
        const std::string second = noise(4000);
        s.swarm.set_picture(first);
        const std::optional<QString> one = s.generate();
        s.swarm.set_picture(second);
        const std::optional<QString> two = s.generate();
        QVERIFY(one && two);
        // Removes the four characters of ".png", so that the suffix of the second file can be put
        // in front of the extension.
        const QString stem = s.thumbnail_name().chopped(4);
        QCOMPARE(QFileInfo(*one).fileName(), stem + u".png"_s);
        QCOMPARE(QFileInfo(*two).fileName(), stem + u"_2.png"_s);
        // Read only after the second run, so this would catch the second picture overwriting the
        // first.
        QCOMPARE(read_bytes(*one), QByteArray::fromStdString(first));
        QCOMPARE(read_bytes(*two), QByteArray::fromStdString(second));
        QCOMPARE(s.f.log_lines().last(), saved(stem + u"_2.png"_s));
    }

    void running_swarm_is_not_started_data() {
        QTest::addColumn<int>("root_status");
        // 0 keeps the root answer of the fake server, which is a redirect.
        QTest::newRow("redirect") << 0;
        QTest::newRow("404 counts as running") << 404;
        QTest::newRow("500 counts as running") << 500;
    }
    void running_swarm_is_not_started() {
        QFETCH(int, root_status);
        Scene s;
        if (root_status != 0)
            s.swarm.set_root_reply(scripted_reply(root_status, "Not Found", "text/plain"));
        // A working script is set on purpose: the test would prove little if there were nothing to
        // start.
        const QString script = s.launch_script(u"launch.sh"_s, {});
        QVERIFY(s.ensure());
        QVERIFY(s.f.log_lines().isEmpty());
        QVERIFY(s.f.clock.sleeps().empty());
        // One probe and nothing else. Following the redirect on this server would count as a
        // second request.
        QCOMPARE(s.swarm.requests().size(), std::size_t(1));
        // The script writes this file as its first act, so its absence shows that the script was
        // not run.
        QVERIFY(!QFileInfo::exists(script + u".calls"_s));
    }

    // The warning, then the address tried and the launch script setting as they stand.
    void silent_swarm_without_a_launch_script_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("shown_address");
        QTest::addColumn<QString>("shown_script");
        // Chosen once and shared by the first two rows. The test needs the port to stay unused
        // until they have run.
        const QString nothing_listens = u"http://127.0.0.1:%1"_s.arg(free_local_port());
        QTest::newRow("no script set") << nothing_listens << QString() << nothing_listens << u"（未設定）"_s;
        // The hint shows the address without its trailing slash, and marks a script that is set
        // but does not exist.
        QTest::newRow("script missing")
            << nothing_listens + u"/"_s << u"/nonexistent/launch-windows.bat"_s << nothing_listens
            << u"/nonexistent/launch-windows.bat（見つかりません）"_s;
        QTest::newRow("empty address") << QString() << QString() << u"（空）"_s << u"（未設定）"_s;
        // An address that cannot be parsed is treated like a silent server: the same two lines,
        // with the address shown as it was typed.
        QTest::newRow("malformed address")
            << u"http://[::1"_s << QString() << u"http://[::1"_s << u"（未設定）"_s;
        QTest::newRow("not an address") << u"swarm ui"_s << u"/nonexistent/launch.sh"_s << u"swarm ui"_s
                                        << u"/nonexistent/launch.sh（見つかりません）"_s;
        QTest::newRow("another scheme")
            << u"file:///etc/hostname"_s << QString() << u"file:///etc/hostname"_s << u"（未設定）"_s;
    }
    void silent_swarm_without_a_launch_script() {
        QFETCH(QString, url);
        QFETCH(QString, script);
        QFETCH(QString, shown_address);
        QFETCH(QString, shown_script);
        Scene s;
        s.f.store.set("SWARM_URL", url.toStdString());
        s.f.store.set("SWARM_BAT_PATH", script.toStdString());
        QVERIFY(!s.generate());
        QCOMPARE(s.f.log_lines(), (QStringList{not_running, unreachable_hint(shown_address, shown_script)}));
        QVERIFY(s.f.clock.sleeps().empty());
        // The fake server runs all the while but is no longer in the settings, so it must not
        // receive any request.
        QVERIFY(s.swarm.requests().empty());
    }

    void a_launch_script_that_cannot_start_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder") << u"launch dir"_s << true;
        // A file without the execute bit is handed to the shell only when its name ends in .sh.
        // This one is started directly, and that fails.
        QTest::newRow("neither .sh nor executable") << u"launch-windows.bat"_s << false;
    }
    void a_launch_script_that_cannot_start() {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        Scene s;
        // Nothing answers on this port, so the client goes on to try the script.
        s.f.store.set("SWARM_URL", u"http://127.0.0.1:%1"_s.arg(free_local_port()).toStdString());
        const QString path = s.f.dir.filePath(name);
        if (folder)
            QVERIFY(QDir().mkdir(path));
        else
            write_bytes(path, "@echo off\r\ncall launch.bat\r\n");
        s.f.store.set("SWARM_BAT_PATH", path.toStdString());
        QVERIFY(!s.ensure());
        const QStringList lines = s.f.log_lines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], trying(name));
        QVERIFY2(lines[1].startsWith(start_error_prefix) && lines[1].size() > start_error_prefix.size(),
                 qPrintable(lines[1]));
        // The first line names the file only, while this hint gives the full path, which is what
        // the setting holds.
        QCOMPARE(lines[2], u"💡 [SwarmUI] 起動バッチ %1 を実行できませんでした。⚙ 設定 の「起動バッチ」"
                           "（SWARM_BAT_PATH）に SwarmUI の起動スクリプトを指定してください。"_s.arg(path));
        // A script that did not start leaves nothing to wait for, so the client gives up at once
        // instead of probing for 180 s.
        QVERIFY(s.f.clock.sleeps().empty());
    }

    // A launch script is started when the first probe finds nobody, and SwarmUI is probed after
    // each 5 s wait. `comes_up_at_wait`: the wait during which the program the script started begins
    // to answer, for real (0: never).
    void a_started_swarm_is_waited_for_data() {
        QTest::addColumn<QString>("address");        // "{port}" for the port the program listens on
        QTest::addColumn<QString>("script");         // the launch script's name
        QTest::addColumn<bool>("executable");        // a .sh script without its bit runs through the shell
        QTest::addColumn<QString>("server_options"); // what the script starts; empty: nothing
        QTest::addColumn<int>("comes_up_at_wait");
        QTest::addColumn<bool>("generate"); // generate_swarm_image, or ensure_swarm_running alone
        // The latest moment that still succeeds: 36 waits of 5 s are 180 s. The server holds back
        // until the "go" file exists, which the clock hook writes during the 36th wait.
        QTest::newRow("answers the last probe, then makes the picture")
            << u"http://127.0.0.1:{port}/"_s << u"launch swarm.sh"_s << true
            << u"--start-when-exists '{go}'"_s << 36 << true;
        QTest::newRow("slow start answers the first probe")
            << u"http://127.0.0.1:{port}"_s << u"launch.sh"_s << true << u"--start-delay-ms 300"_s << 1
            << false;
        QTest::newRow("never answers")
            << u"http://127.0.0.1:{port}"_s << u"launch.sh"_s << false << QString() << 0 << true;
        // Nobody can ever answer on an empty address, yet the script is started and all 36 probes
        // are waited for. Without a script the same address ends at once.
        QTest::newRow("empty address waits through every probe")
            << QString() << u"launch.sh"_s << true << QString() << 0 << false;
    }
    void a_started_swarm_is_waited_for() {
        QFETCH(QString, address);
        QFETCH(QString, script);
        QFETCH(bool, executable);
        QFETCH(QString, server_options);
        QFETCH(int, comes_up_at_wait);
        QFETCH(bool, generate);
        Scene s;
        const int port = free_local_port();
        const QString go = s.f.dir.filePath(u"go"_s);
        // replace() changes the string it is called on, so it works on a copy; `address` itself is
        // needed again for the expected hint.
        s.f.store.set("SWARM_URL",
                      QString(address).replace(u"{port}"_s, QString::number(port)).toStdString());
        const QString path = s.launch_script(
            script,
            server_options.isEmpty() ? QString()
                                     : s.swarm_command(port, QString(server_options).replace(u"{go}"_s, go)),
            executable);
        int waits = 0;
        s.f.clock.on_sleep([&](std::chrono::milliseconds) {
            // Runs inside the client's wait. Holding it there until the port really answers makes
            // the next probe certain to succeed; otherwise the real start of the process would
            // race against the clock. With comes_up_at_wait at 0 the counter starts from 1 and
            // never matches.
            if (++waits == comes_up_at_wait) {
                write_bytes(go, "");
                wait_until_answering(port);
            }
        });

        const bool answered = generate ? s.generate().has_value() : s.ensure();

        const int probes_after_start = comes_up_at_wait > 0 ? comes_up_at_wait : 36;
        QStringList expected{trying(script)};
        // A waiting line follows each probe that failed. Coming up at wait 36 gives 35 lines, 5 to
        // 175, and then the confirmation in place of 180. Coming up at wait 1 gives none, and
        // never coming up gives all 36.
        for (int seconds = 5; seconds <= 5 * probes_after_start; seconds += 5) {
            if (seconds < 5 * comes_up_at_wait || comes_up_at_wait == 0)
                expected << waiting(seconds);
        }
        if (comes_up_at_wait > 0)
            expected << confirmed;
        if (comes_up_at_wait > 0 && generate)
            expected << generating(u"1280"_s, u"720"_s) << saved(s.thumbnail_name());
        // One that never answers: what was started, and where it was looked for.
        const QString shown_address = address.isEmpty() ? u"（空）"_s : u"http://127.0.0.1:%1"_s.arg(port);
        if (comes_up_at_wait == 0)
            expected << never_answered_hint(path, shown_address);
        QCOMPARE(s.f.log_lines(), expected);
        QCOMPARE(answered, comes_up_at_wait > 0);
        // Checks the number of waits and the length of each: 1 or 36 entries of 5 s.
        QCOMPARE(s.f.clock.sleeps(),
                 std::vector<std::chrono::milliseconds>(std::size_t(probes_after_start), 5s));
        // The script is a process of its own and may write its files a little later, so the check
        // is repeated for a while. A single "started" also shows that it was launched only once.
        QTRY_COMPARE(file_lines(path + u".calls"_s), QStringList{u"started"_s});
        // The script has to run in its own folder, not in that of the client, so that relative
        // paths inside it work.
        QTRY_COMPARE(file_lines(path + u".cwd"_s), QStringList{QFileInfo(path).absolutePath()});
        QCOMPARE(s.images(), answered && generate ? QStringList{s.thumbnail_name()} : QStringList{});
    }

    // Real time: the first probe gives up after 3 s.
    void stalled_swarm_counts_as_silent() {
        Scene s;
        ScriptedReply stalled = scripted_reply(200, "late", "text/plain");
        // Far longer than the probe may wait, so the time measured below comes from the client's
        // limit and not from the late answer.
        stalled.delay = 20s;
        s.swarm.set_root_reply(stalled);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!s.ensure());
        // The lower bound leaves 100 ms for timer inaccuracy. The upper one is below two full
        // probes, so a second try would be noticed.
        QVERIFY2(timer.elapsed() >= 2900 && timer.elapsed() < 6000,
                 qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(s.f.log_lines(),
                 (QStringList{not_running, unreachable_hint(QString::fromStdString(s.swarm.base_url()),
                                                            u"（未設定）"_s)}));
    }
};

// The include below it is needed because the Q_OBJECT class is defined in a .cpp file: its
// generated meta-object code has to be compiled together with the class.
QTEST_MAIN(TestSwarmClient)
#include "tst_swarm_client.moc"
