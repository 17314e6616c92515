// Replacing a file: the new content or the old, never a mix; and a refusal for lack of permission
// is told from any other failure by the failing step's own error.
#include "support/file_access.h"
#include "support/file_helpers.h"
#include "support/full_disk.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test builds its own folder, so no state passes between them. `failures_data()` supplies the
// rows for `failures()`, one obstacle per row with the answer expected for `access_denied`.
class TestAtomicFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replaces_the_content_and_keeps_the_permissions() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"config.json"_s);
        write_bytes(path, "old");
        const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(path, permissions));

        QCOMPARE(platform::replace_file(path, "new content"), std::nullopt);

        QCOMPARE(read_bytes(path), QByteArray("new content"));
        // Qt also reports the current user's rights, in the 0x0700 bits, which were never asked
        // for. The mask drops them and keeps 0x6040, the owner's read and write plus the group's
        // read.
        QCOMPARE(QFile::permissions(path) & 0x7077, permissions); // owner, group and others
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"config.json"_s});
    }

    void a_link_keeps_pointing_at_the_new_content() {
        QTemporaryDir dir;
        const QString target = write_bytes(dir.filePath(u"real.csv"_s), "old");
        const QString link = dir.filePath(u"keywords.csv"_s);
        QVERIFY(QFile::link(target, link));

        QCOMPARE(platform::write_file_atomically(link, "new"), std::nullopt);

        // Renaming a new file over the link itself would leave a plain file here and the old text
        // in the target, so both the link and its target are checked.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(read_bytes(target), QByteArray("new"));
    }

    void failures_data() {
        QTest::addColumn<QString>("in_the_way");
        QTest::addColumn<bool>("access_denied");
        QTest::newRow("the folder takes no new file") << u"read-only folder"_s << true;
        QTest::newRow("the file is read-only") << u"read-only file"_s << true;
        QTest::newRow("a folder where the file should be") << u"folder"_s << false;
        QTest::newRow("no folder to write in") << u"missing folder"_s << false;
        QTest::newRow("the disk fills up") << u"full disk"_s << false;
    }
    void failures() {
        QFETCH(QString, in_the_way);
        QFETCH(bool, access_denied);
        FullDisk disk; // a plain folder until it is told to fill up
        const QString folder = disk.path();
        QString path = QDir(folder).filePath(u"articles_3.txt"_s);
        write_bytes(path, "old article");
        // The old file has to go first, because removing an entry needs the write permission that
        // the next step takes from the folder.
        if (in_the_way == u"read-only folder"_s) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        } else if (in_the_way == u"read-only file"_s) {
            // On POSIX a rename needs write permission on the folder, not on the file it replaces,
            // so a bare rename would succeed here. The refusal has to take the file's own mode
            // into account.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        } else if (in_the_way == u"folder"_s) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        } else if (in_the_way == u"missing folder"_s) {
            path = QDir(folder).filePath(u"gone/articles_3.txt"_s);
        } else {
            disk.leave_room(0);
        }
        // Taken after the obstacle is in place, so that the last check sees only what
        // `replace_file()` changed. Hidden entries count, as a temporary file may have a dotted
        // name.
        const QStringList before =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        std::optional<platform::FileWriteError> error;
        {
            const ObeyFilePermissions obey; // the superuser too
            error = platform::replace_file(path, QByteArray(256 * 1024, 'a'));
        }
        // Comes before the checks because a failing `QVERIFY` returns at once, and a folder left
        // read-only could not be emptied afterwards.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QVERIFY(error);
        QVERIFY(!error->text.isEmpty());
        QCOMPARE(error->access_denied, access_denied);
        if (in_the_way == u"full disk"_s)
            QCOMPARE(error->text, disk.error_text());
        // Only these two rows still have an old file at `path`: the others removed it or point
        // into a folder that does not exist.
        if (in_the_way == u"read-only file"_s || in_the_way == u"full disk"_s)
            QCOMPARE(read_bytes(path), QByteArray("old article"));
        // Nothing new is left behind, not even the temporary file.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomic_file.moc"
