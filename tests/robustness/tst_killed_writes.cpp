// A process killed at any moment while it saves settings, writes the keyword table or writes an
// article leaves each file as it was or as it was going to be, whole: never cut short, never mixed.
#include "support/file_helpers.h"
#include "support/outside_programs.h"
#include "support/workspace_versions.h"

#include "core/article_files.h"
#include "core/keyword_table.h"
#include "core/settings_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr int kills_per_kind = 150;

// The version the files of `kind` in `dir` hold, whole; or nothing, and `problem` says why.
std::optional<long> version_on_disk(const QString& kind, const QDir& dir, QString& problem) {
    if (kind.startsWith(u"settings"_s)) {
        const QByteArray bytes = read_bytes(dir.filePath(u"config.json"_s));
        const auto saved = nlohmann::ordered_json::parse(bytes.toStdString(), nullptr, false);
        // Every default key but the password, which never goes to the file.
        const std::size_t keys = SettingsStore::defaults().size() - 1;
        if (!saved.is_object() || saved.size() != keys || !saved.contains("LAST_PROMPT") ||
            !saved.at("LAST_PROMPT").is_string()) {
            problem = u"config.json is not a whole settings file: "_s + QString::fromUtf8(bytes.left(200));
            return std::nullopt;
        }
        if (bytes.contains("write-loop-secret")) {
            problem = u"config.json holds the password"_s;
            return std::nullopt;
        }
        problem = u"LAST_PROMPT is no version's"_s;
        return settings_version_of(QString::fromStdString(saved.at("LAST_PROMPT").get<std::string>()));
    }
    if (kind == u"table"_s) {
        const QString path = dir.filePath(u"keywords.csv"_s);
        const FileResult<QList<csv::Record>> records = read_keyword_table(path);
        if (!records.ok()) {
            problem = *records.error;
            return std::nullopt;
        }
        if (!read_bytes(path).endsWith('\n')) {
            problem = u"keywords.csv does not end with a line end"_s;
            return std::nullopt;
        }
        return table_version_of(records.value, problem);
    }
    const FileResult<QString> text =
        read_utf8_file(QDir(article_folder(dir.path())).filePath(u"articles_1.txt"_s));
    if (!text.ok()) {
        problem = *text.error;
        return std::nullopt;
    }
    problem = u"articles_1.txt is no version: "_s + text.value.left(100);
    return article_version_of(text.value);
}

// The number of the last version the writer reported as written.
long last_reported(QProcess& writer) {
    const QList<QByteArray> lines = writer.readAllStandardOutput().trimmed().split('\n');
    return lines.back().toLong();
}

} // namespace

class TestKilledWrites : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_file_is_old_or_new_and_whole_data();
    void every_file_is_old_or_new_and_whole();
};

void TestKilledWrites::every_file_is_old_or_new_and_whole_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("settings saves") << u"settings"_s;
    // The password stays in memory (no credential store can be reached), never in the file.
    QTest::newRow("settings saves with a password") << u"settings-with-password"_s;
    QTest::newRow("keyword table writes") << u"table"_s;
    QTest::newRow("article writes") << u"article"_s;
}

void TestKilledWrites::every_file_is_old_or_new_and_whole() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    std::mt19937 random(20251215);
    std::uniform_int_distribution<int> moment_us(0, 20000);
    QElapsedTimer timer;
    timer.start();
    int new_versions = 0;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/bus"_s);
    for (int kill = 0; kill < kills_per_kind; ++kill) {
        QProcess writer;
        writer.setProcessEnvironment(environment);
        writer.start(test_binary(u"workspace_write_loop"_s), {dir.path(), kind});
        QVERIFY(writer.waitForReadyRead(10000)); // a first version is whole on disk
        std::this_thread::sleep_for(std::chrono::microseconds(moment_us(random)));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const long reported = last_reported(writer);
        QString problem;
        const std::optional<long> on_disk = version_on_disk(kind, QDir(dir.path()), problem);
        QVERIFY2(on_disk, qPrintable(u"after kill %1: %2"_s.arg(kill + 1).arg(problem)));
        // The old version, or the new one whose number the kill kept from being printed.
        QVERIFY2(
            *on_disk == reported || *on_disk == reported + 1,
            qPrintable(u"after kill %1: version %2 on disk, %3 reported"_s.arg(kill + 1).arg(*on_disk).arg(
                reported)));
        new_versions += *on_disk == reported + 1;
        // A write cut off may leave its temporary copy beside the file; no reader takes it.
        if (kind == u"article"_s)
            QCOMPARE(article_listing(article_folder(dir.path())).value, QStringList{u"articles_1.txt"_s});
    }
    const QDir folder = kind == u"article"_s ? QDir(article_folder(dir.path())) : QDir(dir.path());
    const qsizetype cut_off = folder.entryList(QDir::Files).size() - 1;
    qInfo("%d kills in %lld ms; %d left the version being written, the others the one before; "
          "%lld left a temporary copy",
          kills_per_kind, timer.elapsed(), new_versions, static_cast<long long>(cut_off));
}

QTEST_GUILESS_MAIN(TestKilledWrites)
#include "tst_killed_writes.moc"
