/*
 * Checks what SettingsStore reads from and writes to config.json, what it logs, and how it shares
 * the password with a credential store. File-format tests work in the test process through a
 * SettingsFixture: they write a file, load it, save it, and compare bytes, key order or log lines.
 * Tests that need a missing or silent store start a helper process with its own environment and
 * judge the lines it prints, including how many milliseconds each step took. Tests that need a
 * working store skip themselves when no session bus is set.
 */
#include "support/file_helpers.h"
#include "support/manual_clock.h"
#include "support/settings_fixture.h"
#include "support/silent_credential_store.h"

#include "core/settings_store.h"
#include "platform/credential_store.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using Json = SettingsStore::Json;

namespace {

// The exact bytes expected from a save that follows a load with no file: 30 keys in default order,
// four-space indent, Japanese left unescaped, no newline after the closing brace. Several tests
// compare against it, so adding, removing or reordering a default means changing this text too.
// The password has no key here.
const char* const first_save =
    "{\n"
    "    \"WORDPRESS_URL\": \"\",\n"
    "    \"USERNAME\": \"\",\n"
    "    \"OLLAMA_URL\": \"http://localhost:11434\",\n"
    "    \"SWARM_URL\": \"http://127.0.0.1:7801\",\n"
    "    \"SWARM_BAT_PATH\": \"\",\n"
    "    \"OLLAMA_MODEL_DIR\": \"\",\n"
    "    \"MODEL_CSV\": \"\",\n"
    "    \"MODEL_HTML\": \"\",\n"
    "    \"AI_SERVICE_TYPE\": \"LM Studio\",\n"
    "    \"LMSTUDIO_URL\": \"\",\n"
    "    \"LMSTUDIO_MODEL\": \"\",\n"
    "    \"LMSTUDIO_EXE_PATH\": \"\",\n"
    "    \"SWARM_MODEL_DIR\": \"\",\n"
    "    \"SWARM_MODEL\": \"\",\n"
    "    \"LAST_PROMPT\": \"ここに記事のテーマを入力してください\",\n"
    "    \"LAST_CAT_REQ\": \"カテゴリ1, カテゴリ2\",\n"
    "    \"LAST_TAG\": \"タグ1, タグ2\",\n"
    "    \"GEN_COUNT\": \"5\",\n"
    "    \"CAT_NUM_PER_LINE\": \"2\",\n"
    "    \"KW_NUM_PER_LINE\": \"5\",\n"
    "    \"TAG_NUM_PER_LINE\": \"3\",\n"
    "    \"HTML_GEN_NEXT_ID\": \"1\",\n"
    "    \"LAST_HTML_PROMPT\": \"以下のキーワードを使って、読者に役立つHTML記事を作成してください。\",\n"
    "    \"DEFAULT_THUMBNAIL\": \"\",\n"
    "    \"LAST_POSTED_ID\": \"なし\",\n"
    "    \"HTML_GEN_END_ID\": \"\",\n"
    "    \"WP_DUPLICATE_CHECK\": true,\n"
    "    \"WP_ENGLISH_SLUG\": false,\n"
    "    \"WP_GENERATE_EXCERPT\": false,\n"
    "    \"WP_IMAGE_ALT_TEXT\": true\n"
    "}";

// Looks only at whether the variable has a value. A bus without a Secret Service still returns
// true, and the tests that follow would then fail rather than skip.
bool have_session_bus() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// A process environment in which no credential store can be reached.
QProcessEnvironment without_store() {
    // Starts from a copy of the current environment so the helper keeps the rest of its variables;
    // only the bus address changes.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // insert() replaces an address inherited from the session, so the helper cannot reach the
    // developer's own keyring. The path has to stay one that does not exist.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    return env;
}

// Runs the settings steps in a process of their own, against the store `env` leads to.
QStringList run_password_scenario(const QProcessEnvironment& env, const QString& dir, int bound_ms,
                                  const QStringList& steps) {
    // The helper takes the folder first, then the store's time bound in milliseconds, then the
    // steps in the order they are to run. The result is its output, one list entry per line.
    return run_helper(QStringLiteral("password_scenario"),
                      QStringList{dir, QString::number(bound_ms)} + steps, env);
}

// Finds the first line containing what + " ms: " and returns the number after its first colon and
// space: "save ms: 42" gives 42 for "save". A missing line gives -1, which also passes an upper
// limit, so a caller that needs the step to have been reported checks for >= 0 as well.
qint64 reported_ms(const QStringList& lines, const QString& what) {
    const QStringList found = lines.filter(what + QStringLiteral(" ms: "));
    return found.isEmpty() ? -1 : found.first().section(QStringLiteral(": "), 1).toLongLong();
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data fills the table of
// rows for the slot of the same name without that ending. Tests share no members: each one builds
// its own folder, store and, where needed, credential store, so they can run alone or in any
// order.
class TestSettingsStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Loading with no file present must fill in the defaults in memory, create nothing on disk and
    // log nothing. The file first appears with the save.
    void first_save_writes_the_defaults_byte_for_byte() {
        SettingsFixture f(nullptr, false);
        f.store.load_config();
        QVERIFY(!QFileInfo::exists(f.config()));
        QCOMPARE(f.store.text("AI_SERVICE_TYPE"), QStringLiteral("LM Studio"));
        // save_config_to_file returns an optional error text, so a negated result means success.
        // The same form is used throughout.
        QVERIFY(!f.store.save_config_to_file());
        QCOMPARE(read_bytes(f.config()), QByteArray(first_save));
        QVERIFY(f.lines.isEmpty());
    }

    // WORDPRESS_URL is also the first default, so a file holding just that key must end up with
    // exactly the key order of defaults(), with its own value kept.
    void missing_defaults_are_appended_after_the_files_keys() {
        SettingsFixture f(nullptr, false);
        write_bytes(f.config(), "{\"WORDPRESS_URL\": \"https://example.org\"}");
        f.store.load_config();
        std::vector<std::string> expected;
        for (const auto& [key, value] : SettingsStore::defaults())
            expected.push_back(key);
        QVERIFY(f.store.keys() == expected);
        QCOMPARE(f.store.text("WORDPRESS_URL"), QStringLiteral("https://example.org"));
        QVERIFY(!f.store.save_config_to_file());
        QByteArray expected_file(first_save);
        // The empty WORDPRESS_URL pair occurs once in the expected text, so this replace changes
        // one line and leaves the other 29 defaults as they were.
        expected_file.replace("\"WORDPRESS_URL\": \"\"", "\"WORDPRESS_URL\": \"https://example.org\"");
        QCOMPARE(read_bytes(f.config()), expected_file);
    }

    // Guards files edited by hand: unknown keys, nulls, lists and nested objects must come back
    // with the same values and at the same place, and repeated load and save cycles must settle on
    // one text.
    void hand_added_keys_and_odd_values_survive_cycles_in_place() {
        // This fixture just provides a folder for the hand-written file; its store is never
        // loaded. Each cycle has a fresh store in a folder of its own, so nothing can carry over
        // in memory.
        SettingsFixture f(nullptr, false);
        write_bytes(f.config(), "{\"MY_NOTE\": \"keep me\", \"GEN_COUNT\": 7, \"ODD_NULL\": null,"
                                " \"ODD_LIST\": [1, \"two\", {\"x\": 3.5}], \"USE_OVERLAY\": false,"
                                " \"NESTED\": {\"b\": 1, \"a\": [ ]}, \"WORDPRESS_URL\": \"u\"}");
        QByteArray previous;
        for (int cycle = 0; cycle < 3; ++cycle) {
            SettingsFixture next(nullptr, false);
            write_bytes(next.config(), cycle == 0 ? read_bytes(f.config()) : previous);
            next.store.load_config();
            QVERIFY(!next.store.save_config_to_file());
            const QByteArray saved = read_bytes(next.config());
            // The first save differs from its input because it adds defaults and reformats. From
            // the second cycle on, input and output must match byte for byte.
            if (cycle > 0)
                QCOMPARE(saved, previous);
            previous = saved;
        }
        const Json saved = Json::parse(previous.toStdString());
        std::vector<std::string> keys;
        for (const auto& item : saved.items())
            keys.push_back(item.key());
        // The seven keys of the file in their own order, then USERNAME, the first default the file
        // lacked. It shows that defaults go after the file's keys and that WORDPRESS_URL, already
        // present, is not moved to the default position.
        const std::vector<std::string> leading = {"MY_NOTE",     "GEN_COUNT", "ODD_NULL",      "ODD_LIST",
                                                  "USE_OVERLAY", "NESTED",    "WORDPRESS_URL", "USERNAME"};
        QVERIFY(std::equal(leading.begin(), leading.end(), keys.begin()));
        QVERIFY(saved["GEN_COUNT"] == Json(7));
        QVERIFY(saved["ODD_NULL"].is_null());
        QVERIFY(saved["ODD_LIST"] == Json::parse(R"([1, "two", {"x": 3.5}])"));
        QVERIFY(saved["NESTED"] == Json::parse(R"({"b": 1, "a": []})"));
        QVERIFY(saved["USE_OVERLAY"] == Json(false));
        // Lists are spread over lines like objects: the key sits at four spaces and its elements
        // at eight.
        QVERIFY(previous.contains("    \"ODD_LIST\": [\n        1,\n"));
    }

    // Reading as text must not change the stored type. Numbers, booleans and null give their JSON
    // text, so a dialog can show them without turning them into strings in the file.
    void odd_types_read_as_text_and_write_back_unchanged() {
        SettingsFixture f(nullptr, false);
        write_bytes(f.config(),
                    "{\"GEN_COUNT\": 7, \"IMG_WIDTH\": 1280.5, \"USE_OVERLAY\": true, \"X\": null}");
        f.store.load_config();
        QCOMPARE(f.store.text("GEN_COUNT"), QStringLiteral("7"));
        QCOMPARE(f.store.text("IMG_WIDTH"), QStringLiteral("1280.5"));
        QCOMPARE(f.store.text("USE_OVERLAY"), QStringLiteral("true"));
        QCOMPARE(f.store.text("X"), QStringLiteral("null"));
        QCOMPARE(f.store.flag("USE_OVERLAY", false), true);

        // A dialog writing back what it showed keeps the stored number; a new text replaces it.
        f.store.set_many({{"GEN_COUNT", "7"}, {"IMG_WIDTH", "640"}});
        QVERIFY(f.store.value("GEN_COUNT") == Json(7));
        QVERIFY(f.store.value("IMG_WIDTH") == Json("640"));
    }

    // An empty string or false is a stored choice, not a missing one. The fallback given by the
    // caller must not override it, neither straight after set nor after a save and a new load.
    void fallbacks_apply_only_to_absent_keys() {
        SettingsFixture f(nullptr, false);
        f.store.load_config();
        // Neither IMG_WIDTH nor USE_OVERLAY is among the defaults, so right after loading both are
        // absent and the caller's fallback comes back.
        QCOMPARE(f.store.text("IMG_WIDTH", QStringLiteral("1280")), QStringLiteral("1280"));
        QCOMPARE(f.store.flag("USE_OVERLAY", true), true);
        f.store.set("IMG_WIDTH", "");
        f.store.set("USE_OVERLAY", false);
        QCOMPARE(f.store.text("IMG_WIDTH", QStringLiteral("1280")), QString());
        QVERIFY(!f.store.save_config_to_file());
        // A second store reads the saved bytes, which shows that the empty text and the false
        // really reached the file and are not just remembered by the first store.
        SettingsFixture reread(nullptr, false);
        write_bytes(reread.config(), read_bytes(f.config()));
        reread.store.load_config();
        QCOMPARE(reread.store.text("IMG_WIDTH", QStringLiteral("1280")), QString());
        QVERIFY(reread.store.value("USE_OVERLAY") == Json(false));
        QVERIFY(read_bytes(f.config()).contains("\"USE_OVERLAY\": false"));
    }

    // Each row gives the file's content, whether config.json is a folder instead, and the reason
    // expected inside the log line. The reasons are compared in full, so rewording a message in
    // the store means changing it here.
    void unusable_files_give_the_defaults_and_are_kept_aside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("as_folder");
        QTest::addColumn<QString>("reason");
        const QString not_json = QStringLiteral("JSON として読めません");
        const QString not_object = QStringLiteral("最上位が JSON のオブジェクトではありません");
        const QString too_deep = QStringLiteral("入れ子が 256 段より深くなっています");
        QTest::newRow("not json") << QByteArray("{\"WORDPRESS_URL\": ") << false << not_json;
        QTest::newRow("array") << QByteArray("[1, 2]") << false << not_object;
        QTest::newRow("string") << QByteArray("\"hello\"") << false << not_object;
        // The bytes FF and FE never occur in UTF-8, so this row must be refused for its encoding
        // although its JSON structure is complete.
        QTest::newRow("not utf-8") << QByteArray("{\"WORDPRESS_URL\": \"\xff\xfe\"}") << false
                                   << QStringLiteral("UTF-8 のテキストではありません");
        QTest::newRow("empty") << QByteArray() << false << not_json;
        // 17 MiB of letters is 17,825,792 bytes, above the limit of 16,777,216 named in the
        // message. The JSON itself is valid, so size is the one reason to refuse it.
        QTest::newRow("huge") << (QByteArray("{\"A\": \"") + QByteArray(17 * 1024 * 1024, 'a') + "\"}")
                              << false << QStringLiteral("16777216 バイトより大きいファイルです");
        QTest::newRow("folder") << QByteArray() << true << QStringLiteral("ファイルではなくフォルダーです");
        // Parsed, copied or written out, such a value would exhaust the stack.
        constexpr int depth = 200000;
        QTest::newRow("nested 200,000 deep")
            << (QByteArray("{\"A\": ") + QByteArray(depth, '[') + QByteArray(depth, ']') + "}") << false
            << too_deep;
        // Objects nest through their values, so the opening text is repeated 200,000 times around
        // a 1 and closed as often. The key B after it keeps the outer object going past the deep
        // value.
        QTest::newRow("nested 200,000 deep in objects")
            << (QByteArray("{\"A\": ") + QByteArray("{\"a\":").repeated(depth) + "1" +
                QByteArray(depth, '}') + ", \"B\": 2}")
            << false << too_deep;
    }
    // An unusable file must not stop the start or be lost. Loading falls back to the defaults with
    // one log line, and the first save moves the old file aside before writing the new one.
    void unusable_files_give_the_defaults_and_are_kept_aside() {
        QFETCH(QByteArray, content);
        QFETCH(bool, as_folder);
        QFETCH(QString, reason);
        SettingsFixture f(nullptr, false);
        if (as_folder)
            QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("config.json")));
        else
            write_bytes(f.config(), content);

        f.store.load_config();
        QCOMPARE(f.store.text("AI_SERVICE_TYPE"), QStringLiteral("LM Studio"));
        // Comparing the whole list also proves that nothing else was logged.
        QCOMPARE(f.lines, QStringList{QStringLiteral("⚠️ config.json "
                                                     "を読み込めないため、既定の設定で起動します (%1)。"
                                                     "次の保存の前に元のファイルを別名で残します。")
                                          .arg(reason)});
        if (!as_folder)
            QCOMPARE(read_bytes(f.config()), content); // loading never writes

        QVERIFY(!f.store.save_config_to_file());
        // The suffix is the fixture clock's time in seconds, which keeps the name predictable.
        // Moving the clock on by five seconds below would turn it into 1765000005.
        const QString aside = f.config() + QStringLiteral(".broken-1765000000");
        QVERIFY(QFileInfo::exists(aside));
        // A folder in the place of config.json is set aside as a folder, which frees the name for
        // the new file.
        QCOMPARE(QFileInfo(aside).isDir(), as_folder);
        if (!as_folder)
            QCOMPARE(read_bytes(aside), content);
        QCOMPARE(read_bytes(f.config()), QByteArray(first_save));

        // Kept aside once: later saves just replace the new file.
        f.clock.sleep_for(std::chrono::seconds(5));
        QVERIFY(!f.store.save_config_to_file());
        // A second backup would carry the later time. Its absence shows that the store no longer
        // treats the file as broken once it has been replaced.
        QVERIFY(!QFileInfo::exists(f.config() + QStringLiteral(".broken-1765000005")));
    }

    void leading_byte_order_mark_is_skipped() {
        SettingsFixture f(nullptr, false);
        // The three bytes are the UTF-8 byte order mark. In a C++ string a hex escape runs on as
        // long as hex digits follow, and the brace after BF ends it here.
        write_bytes(f.config(), "\xEF\xBB\xBF{\"USERNAME\": \"なし\"}");
        f.store.load_config();
        QCOMPARE(f.store.text("USERNAME"), QStringLiteral("なし"));
        QVERIFY(f.lines.isEmpty());
        QVERIFY(!f.store.save_config_to_file());
        const QByteArray saved = read_bytes(f.config());
        // The output begins directly with the brace, so the mark is dropped on saving, and
        // USERNAME keeps its first place ahead of the added defaults.
        QVERIFY(saved.startsWith("{\n    \"USERNAME\": \"なし\""));
    }

    void control_characters_and_quotes_are_escaped_japanese_is_not() {
        SettingsFixture f(nullptr, false);
        f.store.load_config();
        // The value holds a line break, two quotes, a tab and one backslash. In the file each
        // becomes a two-character escape, while the Japanese letters stay as plain UTF-8.
        f.store.set("LAST_PROMPT", QStringLiteral("行1\n\"引用\"\t\\").toStdString());
        QVERIFY(!f.store.save_config_to_file());
        QVERIFY(read_bytes(f.config()).contains("\"LAST_PROMPT\": \"行1\\n\\\"引用\\\"\\t\\\\\""));
    }

    // set_many must be atomic towards a save on another thread. The writer gives A and B the same
    // number each time, so a file where they differ would mean that a save ran between the two.
    void a_save_never_sees_half_of_a_multi_key_write() {
        SettingsFixture f(nullptr, false);
        f.store.load_config();
        std::atomic<bool> stop = false;
        std::thread writer([&] {
            for (int i = 0; !stop; ++i)
                f.store.set_many({{"A", std::to_string(i)}, {"B", std::to_string(i)}});
        });
        for (int round = 0; round < 200; ++round) {
            QVERIFY(!f.store.save_config_to_file());
            const Json saved = Json::parse(read_bytes(f.config()).toStdString());
            // The first rounds may save before the writer has stored anything, in which case
            // neither key exists yet.
            if (saved.contains("A"))
                QVERIFY(saved["A"] == saved["B"]);
        }
        // The writer loops until it sees the flag, so this has to come before join, which would
        // otherwise never return.
        stop = true;
        writer.join();
    }

    void password_lives_in_the_credential_store() {
        if (!have_session_bus())
            QSKIP("needs a session bus with a Secret Service (the test command provides one)");
        // The process id in the service name keeps runs going on at the same time from reading or
        // overwriting each other's entries.
        const QString service = QStringLiteral("tandrel-test-%1").arg(QCoreApplication::applicationPid());
        // Declared outside both blocks because each fixture gets a pointer to it; it has to
        // outlive them.
        platform::CredentialStore credentials(service);
        {
            SettingsFixture f(&credentials, false);
            f.store.load_config();
            QCOMPARE(f.store.text("APP_PASSWORD"), QString());
            f.store.set("APP_PASSWORD", "abcd EFGH 1234 ijkl");
            QVERIFY(!f.store.save_config_to_file());
            const QByteArray saved = read_bytes(f.config());
            QVERIFY(!saved.contains("APP_PASSWORD"));
            QVERIFY(!saved.contains("EFGH"));
            QVERIFY(f.lines.isEmpty());
        }
        {
            // A new fixture starts with an empty folder, so the password it reports can only have
            // come from the credential store.
            SettingsFixture f(&credentials, false);
            f.store.load_config();
            QCOMPARE(f.store.text("APP_PASSWORD"), QStringLiteral("abcd EFGH 1234 ijkl"));
            // An empty password set after the stored one has been read counts as a wish to delete
            // it, and the save removes the entry. Set before the store has answered, it deletes
            // nothing, as a_save_during_the_stores_read shows.
            f.store.set("APP_PASSWORD", "");
            QVERIFY(!f.store.save_config_to_file());
        }
        QVERIFY(!credentials.read(QStringLiteral("APP_PASSWORD")).value.has_value());
    }

    void a_password_kept_in_the_file_moves_to_the_store_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("password");
        QTest::newRow("text") << QByteArray("\"old secret\"") << QStringLiteral("old secret");
        // Typed by hand without quotes: its JSON text is the password.
        QTest::newRow("a number") << QByteArray("12345678") << QStringLiteral("12345678");
        QTest::newRow("a boolean") << QByteArray("true") << QStringLiteral("true");
    }
    // A password found in the file wins over one already in the store. The save writes it to the
    // store and then leaves the key out of the file.
    void a_password_kept_in_the_file_moves_to_the_store() {
        QFETCH(QByteArray, value);
        QFETCH(QString, password);
        if (!have_session_bus())
            QSKIP("needs a session bus with a Secret Service (the test command provides one)");
        const QString service = QStringLiteral("tandrel-move-%1").arg(QCoreApplication::applicationPid());
        platform::CredentialStore credentials(service);
        // A different password is stored beforehand, so the final comparison proves that the
        // file's one replaced it.
        QVERIFY(credentials.write(QStringLiteral("APP_PASSWORD"), QStringLiteral("older, in the store")).ok);
        SettingsFixture f(&credentials, false);
        // The row's bytes go in as raw JSON, which is why the text row brings its own quotes and
        // the number and boolean rows have none.
        write_bytes(f.config(), "{\"USERNAME\": \"me\", \"APP_PASSWORD\": " + value + "}");
        f.store.load_config();
        QCOMPARE(f.store.text("APP_PASSWORD"), password);
        QVERIFY(!f.store.save_config_to_file());
        QVERIFY(!read_bytes(f.config()).contains("APP_PASSWORD"));
        QCOMPARE(credentials.read(QStringLiteral("APP_PASSWORD")).value, std::optional<QString>(password));
        QVERIFY(f.lines.isEmpty());
        // All rows run in one process and so use the same service name; emptying the entry keeps a
        // row from leaving its password behind.
        QVERIFY(credentials.write(QStringLiteral("APP_PASSWORD"), {}).ok);
    }

    void a_password_in_the_file_stays_until_the_store_takes_it_data() {
        QTest::addColumn<bool>("silent_store");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("no store, text") << false << QByteArray("\"old secret\"");
        QTest::newRow("no store, a number") << false << QByteArray("12345678");
        QTest::newRow("store never answers, text") << true << QByteArray("\"old secret\"");
        QTest::newRow("store never answers, a number") << true << QByteArray("12345678");
    }
    // The file may be the one place that holds the password, so it must not be dropped before a
    // store has accepted it. Without a store the saves succeed and leave the key alone; with a
    // silent one they fail, yet the file still keeps it.
    void a_password_in_the_file_stays_until_the_store_takes_it() {
        QFETCH(bool, silent_store);
        QFETCH(QByteArray, value);
        const Json original = Json::parse(value.toStdString());
        // Mirrors how the store reads the key: a JSON string gives its contents, anything else its
        // JSON text, so the number 12345678 gives "12345678".
        const QString password =
            QString::fromStdString(original.is_string() ? original.get<std::string>() : original.dump());
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("config.json"));
        write_bytes(config, "{\"USERNAME\": \"me\", \"APP_PASSWORD\": " + value + "}");

        // Held at function level so that the silent store is still there while the helper runs. In
        // the rows without a store it stays null and selects the other environment.
        std::unique_ptr<SilentCredentialStore> silent;
        if (silent_store) {
            silent = std::make_unique<SilentCredentialStore>();
            QVERIFY2(silent->error().isEmpty(), qPrintable(silent->error()));
        }
        const QStringList lines = run_password_scenario(
            silent ? silent->environment() : without_store(), dir.path(), 500,
            {QStringLiteral("load"), QStringLiteral("worker-save"), QStringLiteral("worker-save")});
        QVERIFY2(lines.contains(QStringLiteral("password: ") + password), qPrintable(lines.join(u'\n')));
        const QStringList saves = lines.filter(QStringLiteral("save: "));
        QCOMPARE(saves.size(), 2);
        for (const QString& save : saves) // a store that did not answer fails each save that asked it
            QVERIFY2(
                save.startsWith(silent_store ? QStringLiteral("save: failed: ") : QStringLiteral("save: ok")),
                qPrintable(save));
        const QStringList warnings = lines.filter(QStringLiteral("log: ⚠️ 資格情報ストア"));
        // Two saves, one warning: the state is reported once, and the message names config.json as
        // the place where the password remains.
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings[0].contains(QStringLiteral("config.json")));

        // Both saves wrote the file, and the password is still there as it was, in its place.
        const Json kept = Json::parse(read_bytes(config).toStdString());
        // The 30 defaults, USERNAME among them, plus APP_PASSWORD make 31.
        QCOMPARE(kept.size(), std::size_t(31));
        QCOMPARE(QString::fromStdString(std::next(kept.begin()).key()), QStringLiteral("APP_PASSWORD"));
        // Compared as JSON, so a password typed as a number must still be a number and not its
        // text.
        QVERIFY(kept["APP_PASSWORD"] == original);

        // Once a store answers, the next save moves it there and out of the file.
        if (!have_session_bus())
            QSKIP("needs a session bus with a Secret Service (the test command provides one)");
        const QString service = QStringLiteral("tandrel-later-%1").arg(QCoreApplication::applicationPid());
        platform::CredentialStore credentials(service);
        ManualClock clock;
        // Works on the folder the helper left behind, now with a store that answers. The clock and
        // the credentials are declared first because the settings store uses them until it is
        // destroyed.
        SettingsStore store(dir.path(), &credentials, clock, [](const QString&) {});
        store.load_config();
        QCOMPARE(store.text("APP_PASSWORD"), password);
        QVERIFY(!store.save_config_to_file());
        QVERIFY(!read_bytes(config).contains("APP_PASSWORD"));
        QCOMPARE(credentials.read(QStringLiteral("APP_PASSWORD")).value, std::optional<QString>(password));
        QVERIFY(credentials.write(QStringLiteral("APP_PASSWORD"), {}).ok);
    }

    // Here the password was typed and is not in the file, so a save that cannot hand it over must
    // report failure every time, not just the first. The secret must not appear in the error, the
    // log or the file.
    void a_store_that_does_not_answer_fails_every_save_that_asks_it() {
        SilentCredentialStore silent;
        QVERIFY2(silent.error().isEmpty(), qPrintable(silent.error()));
        QTemporaryDir dir;
        const QStringList lines =
            run_password_scenario(silent.environment(), dir.path(), 500,
                                  {QStringLiteral("load"), QStringLiteral("set-password=typed secret"),
                                   QStringLiteral("worker-save"), QStringLiteral("worker-save")});
        const QStringList saves = lines.filter(QStringLiteral("save: "));
        QCOMPARE(saves.size(), 2);
        for (const QString& save : saves) {
            QVERIFY2(save.startsWith(QStringLiteral("save: failed: ")), qPrintable(lines.join(u'\n')));
            QVERIFY(!save.contains(QStringLiteral("typed secret")));
        }
        for (const QString& line : lines)
            QVERIFY(!line.startsWith(QStringLiteral("log: ")) ||
                    !line.contains(QStringLiteral("typed secret")));
        const QByteArray saved = read_bytes(dir.filePath(QStringLiteral("config.json")));
        QVERIFY(!saved.isEmpty()); // the rest of the settings were saved
        QVERIFY(!saved.contains("typed secret"));
    }

    void settings_stay_usable_while_a_store_write_waits() {
        SilentCredentialStore silent;
        QVERIFY2(silent.error().isEmpty(), qPrintable(silent.error()));
        QTemporaryDir dir;
        // A password from an older installation: loading does not ask the store, the save does.
        write_bytes(dir.filePath(QStringLiteral("config.json")),
                    "{\"APP_PASSWORD\": \"old\", \"USERNAME\": \"editor\"}");
        // The helper's step waits until the store has the save's call, which it never answers;
        // the call is given up only after tens of seconds (the bus's own time-out).
        const QStringList lines =
            run_password_scenario(silent.environment(), dir.path(), 600000,
                                  {QStringLiteral("load"), QStringLiteral("read-during-worker-save")});
        // The file holds "editor"; the extra x shows that a change made while the save was waiting
        // took effect and could be read back.
        QVERIFY2(lines.contains(QStringLiteral("read during the save: editorx")),
                 qPrintable(lines.join(u'\n')));
        // Read and written at once, not once the store's call is given up.
        const qint64 read_ms = reported_ms(lines, QStringLiteral("read"));
        QVERIFY2(read_ms >= 0 && read_ms < 10000, qPrintable(lines.join(u'\n')));
        // The save was still waiting then.
        for (const QString& line : lines)
            QVERIFY2(!line.startsWith(QStringLiteral("save: ")), qPrintable(lines.join(u'\n')));
    }

    void a_save_on_the_ui_thread_waits_for_the_store_only_briefly() {
        SilentCredentialStore silent;
        QVERIFY2(silent.error().isEmpty(), qPrintable(silent.error()));
        QTemporaryDir dir;
        write_bytes(dir.filePath(QStringLiteral("config.json")), "{\"APP_PASSWORD\": \"old\"}");
        // The bound is 60 seconds and the limit below is 30, so a save that waited out the bound
        // would fail the test.
        const QStringList lines = run_password_scenario(silent.environment(), dir.path(), 60000,
                                                        {QStringLiteral("load"), QStringLiteral("save")});
        // Far below the store's bound, whatever the machine's load.
        QVERIFY2(reported_ms(lines, QStringLiteral("save")) < 30000, qPrintable(lines.join(u'\n')));
        QVERIFY2(!lines.filter(QStringLiteral("save: failed: ")).isEmpty(), qPrintable(lines.join(u'\n')));
    }

    void the_main_window_is_built_before_the_store_answers() {
        SilentCredentialStore silent;
        QVERIFY2(silent.error().isEmpty(), qPrintable(silent.error()));
        QTemporaryDir dir;
        QProcessEnvironment env = silent.environment();
        // The helper opens real windows; the offscreen platform lets it do so on a machine without
        // a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The store's bound is a minute; waiting for it would hold the window that long.
        const QStringList lines = run_helper(QStringLiteral("app_start_scenario"), {dir.path()}, env);
        const qint64 window_ms = reported_ms(lines, QStringLiteral("window"));
        QVERIFY2(window_ms >= 0 && window_ms < 30000, qPrintable(lines.join(u'\n')));
        // The silent store has not been given up yet, so no message about it may appear by the
        // time the window is up.
        QVERIFY2(lines.filter(QStringLiteral("資格情報ストア")).isEmpty(), qPrintable(lines.join(u'\n')));
    }

    void the_store_is_first_read_by_a_dialog_that_needs_the_password_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("settings") << QStringLiteral("settings");
        QTest::newRow("posting") << QStringLiteral("posting");
    }

    // Each row names the dialog that the helper opens once the window has been built.
    void the_store_is_first_read_by_a_dialog_that_needs_the_password() {
        // A start that never opens such a dialog loads no keyring client: the store's thread does
        // not even exist. Opening one reads the store, and one that cannot be reached is reported.
        QFETCH(QString, dialog);
        QTemporaryDir dir;
        QProcessEnvironment env = without_store();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QStringList lines = run_helper(QStringLiteral("app_start_scenario"),
                                             {dir.path(), QStringLiteral("20000"), dialog}, env);
        QVERIFY2(reported_ms(lines, QStringLiteral("window")) >= 0, qPrintable(lines.join(u'\n')));
        QVERIFY2(lines.contains(QStringLiteral("store thread at start: no")), qPrintable(lines.join(u'\n')));
        QCOMPARE(
            lines.filter(QStringLiteral("⚠️ 資格情報ストアを利用できません。")).size(),
            1);
    }

    // On the UI thread a password read gives up early and returns an empty text in place of the
    // password. A save made after that must fail, since it cannot know what the store holds, but
    // still write the other settings.
    void a_password_read_waits_for_the_store_only_briefly_on_the_ui_thread() {
        SilentCredentialStore silent;
        QVERIFY2(silent.error().isEmpty(), qPrintable(silent.error()));
        QTemporaryDir dir;
        // Every wait below is far shorter than the store's bound, whatever the machine's load.
        const QStringList lines = run_password_scenario(
            silent.environment(), dir.path(), 60000,
            {QStringLiteral("load"), QStringLiteral("set-password=typed secret"), QStringLiteral("save")});
        const QString all = lines.join(u'\n');
        QVERIFY2(reported_ms(lines, QStringLiteral("load")) < 30000, qPrintable(all));
        // The read on the UI thread waited, then gave the stand-in.
        const qint64 read_ms = reported_ms(lines, QStringLiteral("password"));
        // The lower limit proves that the read did wait for an answer; without it, a read that
        // returned at once would pass too.
        QVERIFY2(read_ms >= 1900 && read_ms < 30000, qPrintable(all));
        // contains() compares whole lines, so this matches a password line with nothing after the
        // colon.
        QVERIFY2(lines.contains(QStringLiteral("password: ")), qPrintable(all));
        // The save waited as briefly, and neither compared nor wrote the password.
        QVERIFY2(reported_ms(lines, QStringLiteral("save")) < 30000, qPrintable(all));
        const QStringList saves = lines.filter(QStringLiteral("save: "));
        QCOMPARE(saves.size(), 1);
        QVERIFY2(saves[0].startsWith(QStringLiteral("save: failed: ")), qPrintable(all));
        QVERIFY(!all.contains(QStringLiteral("typed secret")));
        const QByteArray saved = read_bytes(dir.filePath(QStringLiteral("config.json")));
        QVERIFY(saved.contains("LAST_POSTED_ID")); // the rest was saved
        QVERIFY(!saved.contains("typed secret"));
    }

    void a_password_read_on_a_worker_waits_for_the_stores_bound() {
        SilentCredentialStore silent;
        QVERIFY2(silent.error().isEmpty(), qPrintable(silent.error()));
        QTemporaryDir dir;
        const QStringList lines = run_password_scenario(
            silent.environment(), dir.path(), 3000, {QStringLiteral("load"), QStringLiteral("worker-read")});
        const QString all = lines.join(u'\n');
        // The UI thread's read gave up after its brief wait; the worker's waited out the bound.
        const QStringList waits = lines.filter(QStringLiteral("password ms: "));
        QCOMPARE(waits.size(), 2);
        const qint64 ui_ms = waits[0].section(QStringLiteral(": "), 1).toLongLong();
        const qint64 worker_ms = waits[1].section(QStringLiteral(": "), 1).toLongLong();
        QVERIFY2(ui_ms >= 1900, qPrintable(all));
        // The bound runs from the start of the store's read, not from each wait. If the UI thread
        // has used 2000 ms of the 3000, the worker waits about 1000 more, so the sum is checked
        // and not the worker's time alone.
        QVERIFY2(ui_ms + worker_ms >= 2900, qPrintable(all));
        // Past its bound the store counts as unavailable, said once.
        QCOMPARE(lines.filter(QStringLiteral("log: ⚠️ 資格情報ストアを利用できません。"))
                     .size(),
                 1);
    }

    void a_password_read_right_after_loading_gives_the_stored_one_data() {
        QTest::addColumn<bool>("on_worker");
        QTest::addColumn<bool>("as_value");
        QTest::newRow("text on the ui thread") << false << false;
        QTest::newRow("value on the ui thread") << false << true;
        QTest::newRow("text on a worker") << true << false;
    }
    // Loading returns before the store has answered, so the first read of the password has to wait
    // for it, whether asked as text or as a value, on the UI thread or on a worker.
    void a_password_read_right_after_loading_gives_the_stored_one() {
        QFETCH(bool, on_worker);
        QFETCH(bool, as_value);
        if (!have_session_bus())
            QSKIP("needs a session bus with a Secret Service (the test command provides one)");
        const QString service = QStringLiteral("tandrel-read-%1").arg(QCoreApplication::applicationPid());
        platform::CredentialStore credentials(service);
        QVERIFY(credentials.write(QStringLiteral("APP_PASSWORD"), QStringLiteral("from the store")).ok);
        SettingsFixture f(&credentials, false);
        f.store.load_config(); // does not wait for the store
        QString password;
        const auto read = [&] {
            password = as_value ? QString::fromStdString(f.store.value("APP_PASSWORD").get<std::string>())
                                : f.store.text("APP_PASSWORD");
        };
        // Joining straight away makes the worker's result visible here before it is compared.
        if (on_worker)
            std::thread(read).join();
        else
            read();
        QCOMPARE(password, QStringLiteral("from the store"));
        QVERIFY(f.log_lines().isEmpty());
        QVERIFY(credentials.write(QStringLiteral("APP_PASSWORD"), {}).ok);
    }

    void a_save_during_the_stores_read_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored_after");
        // A dialog that showed the empty stand-in writes it back: that removes nothing.
        QTest::newRow("empty stand-in") << QString() << QStringLiteral("older");
        // A password typed meanwhile is compared and written once the read has answered.
        QTest::newRow("typed password") << QStringLiteral("typed now") << QStringLiteral("typed now");
    }
    void a_save_during_the_stores_read() {
        QFETCH(QString, typed);
        QFETCH(QString, stored_after);
        if (!have_session_bus())
            QSKIP("needs a session bus with a Secret Service (the test command provides one)");
        const QString service = QStringLiteral("tandrel-pending-%1").arg(QCoreApplication::applicationPid());
        platform::CredentialStore credentials(service);
        QVERIFY(credentials.write(QStringLiteral("APP_PASSWORD"), QStringLiteral("older")).ok);
        SettingsFixture f(&credentials, false);
        f.store.load_config();
        // Set straight after loading, with no read in between, so the store may not have answered
        // yet and the save has to sort out what the new value means.
        f.store.set("APP_PASSWORD", typed.toStdString());
        std::optional<QString> error;
        // Runs on a worker because a save on the UI thread waits just briefly for the store; here
        // it can wait until the read has answered.
        std::thread([&] { error = f.store.save_config_to_file(); }).join();
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QCOMPARE(credentials.read(QStringLiteral("APP_PASSWORD")).value,
                 std::optional<QString>(stored_after));
        // Memory has to agree with the store afterwards: in the first row the empty text gives way
        // to "older", in the second the typed password stays.
        QCOMPARE(f.store.text("APP_PASSWORD"), stored_after);
        QVERIFY(!read_bytes(f.config()).contains("APP_PASSWORD"));
        QVERIFY(f.log_lines().isEmpty());
        QVERIFY(credentials.write(QStringLiteral("APP_PASSWORD"), {}).ok);
    }

    void without_a_credential_store_the_password_stays_in_memory() {
        // A process of its own, with no session bus to find a store on.
        QTemporaryDir dir;
        const QStringList lines = run_password_scenario(
            without_store(), dir.path(), 20000,
            {QStringLiteral("load"), QStringLiteral("set-password=s3cret-value"), QStringLiteral("save"),
             QStringLiteral("save"), QStringLiteral("worker-read")});
        const QString all = lines.join(u'\n');
        // Both saves must succeed and print nothing more than ok: a missing store is not an error,
        // unlike one that fails to answer.
        QCOMPARE(lines.filter(QStringLiteral("save: ")), QStringList(2, QStringLiteral("save: ok")));
        QCOMPARE(lines.filter(QStringLiteral("資格情報ストア")).size(), 1);
        // Comes from the last step, after two saves: the password could not be stored anywhere,
        // yet it still serves the running process.
        QVERIFY2(lines.contains(QStringLiteral("password: s3cret-value")), qPrintable(all));
        const QByteArray saved = read_bytes(dir.filePath(QStringLiteral("config.json")));
        QVERIFY(!saved.isEmpty());
        QVERIFY(!saved.contains("s3cret"));
        QVERIFY(!saved.contains("APP_PASSWORD"));
        // The password lines are meant to show the secret. Every other line, log and save results
        // included, must be free of it.
        for (const QString& line : lines)
            if (!line.startsWith(QStringLiteral("password: ")))
                QVERIFY2(!line.contains(QStringLiteral("s3cret")), qPrintable(line));
    }
};

// Starts a QCoreApplication without a GUI, as the windows are opened in helper processes. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
