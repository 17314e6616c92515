#include "support/file_access.h"
#include "support/file_helpers.h"

#include "app/workspace_location.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// How the program folder of a case is made.
enum class ProgramDir {
    writable,
    no_write_permission,    // mode 0555, and this thread obeys it even as root
    read_only_mount,        // a tmpfs mounted read-only whose mode lets everyone write
    installed_but_writable, // listed among the installed-program folders, as /usr/bin is for root
    installed_through_link, // the same, the list naming it through a symbolic link
};

// Everything in a folder, hidden entries included, so a left-over probe file shows.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// Every file below a folder with its bytes, by relative path; empty for a missing folder.
QMap<QString, QByteArray> files_below(const QString& dir) {
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (!info.isDir())
            files.insert(QDir(dir).relativeFilePath(info.filePath()), read_bytes(info.filePath()));
    }
    return files;
}

const QString created_line = u"📁 設定と作業ファイルはこのフォルダに保存します: "_s;
const QString copied_line =
    u"📋 プログラムのフォルダの設定と作業ファイルをこのフォルダに写しました。元のファイルはそのままです: "_s;

// One case's folders: the program folder as `kind` makes it, and a data folder not yet there.
class Places {
public:
    explicit Places(ProgramDir kind) : m_kind(kind) {
        program = m_root.filePath(u"bin"_s);
        QVERIFY(QDir().mkpath(program));
        data = m_root.filePath(u"home/.local/share/ai-tandrel-tool"_s);
    }
    ~Places() {
        const QByteArray path = QFile::encodeName(program);
        if (m_mounted)
            ::umount2(path.constData(), MNT_DETACH);
        ::chmod(path.constData(), 0700);
    }
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;

    // Puts the program folder into its state, with `files_inside` in it first (a name ending in "/"
    // is a folder, a file holds its own name); false when this machine does not allow it (a mount needs
    // root).
    bool lock(const QStringList& files_inside) {
        for (const QString& name : files_inside) {
            if (name.endsWith(QLatin1Char('/'))) {
                QDir(program).mkpath(name);
            } else {
                QDir(program).mkpath(QFileInfo(name).path());
                write_bytes(QDir(program).filePath(name), name.toUtf8());
            }
        }
        const QByteArray path = QFile::encodeName(program);
        switch (m_kind) {
        case ProgramDir::writable:
            return true;
        case ProgramDir::no_write_permission:
            m_obey.emplace();
            return ::chmod(path.constData(), 0555) == 0;
        case ProgramDir::read_only_mount:
            // Files put in before are hidden by the mount: this kind is only used without any.
            m_mounted = ::mount("tandrel-read-only", path.constData(), "tmpfs", MS_RDONLY, "mode=0777") == 0;
            return m_mounted;
        case ProgramDir::installed_but_writable:
            installed = {program};
            return true;
        case ProgramDir::installed_through_link:
            installed = {m_root.filePath(u"link-to-bin"_s)};
            return QFile::link(program, installed.front());
        }
        return false;
    }

    WorkspacePlaces places() const { return {program, data, installed}; }

    QString program;
    QString data;
    QStringList installed;

private:
    QTemporaryDir m_root;
    ProgramDir m_kind;
    bool m_mounted = false;
    std::optional<ObeyFilePermissions> m_obey;
};

} // namespace

class TestWorkspaceLocation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chooses_one_folder_per_start_data() {
        QTest::addColumn<ProgramDir>("kind");
        QTest::addColumn<QStringList>("files_inside");
        QTest::addColumn<bool>("beside_program");
        QTest::addColumn<QStringList>("line_starts"); // each line ends with the chosen folder
        QTest::addColumn<QStringList>("copied");      // files the data folder then holds

        const QStringList none;
        QTest::newRow("writable folder: beside the executable, silently")
            << ProgramDir::writable << none << true << none << none;
        QTest::newRow("writable folder with files: the same")
            << ProgramDir::writable << QStringList{u"config.json"_s} << true << none << none;
        QTest::newRow("no write permission: the data folder")
            << ProgramDir::no_write_permission << none << false << QStringList{created_line} << none;
        QTest::newRow("read-only mount, mode 0777: the data folder")
            << ProgramDir::read_only_mount << none << false << QStringList{created_line} << none;
        QTest::newRow("installed folder this process may write: the data folder")
            << ProgramDir::installed_but_writable << none << false << QStringList{created_line} << none;
        QTest::newRow("installed folder named through a link: the data folder")
            << ProgramDir::installed_through_link << none << false << QStringList{created_line} << none;
        QTest::newRow("installed folder holding a stray config.json: the data folder, nothing copied")
            << ProgramDir::installed_but_writable << QStringList{u"config.json"_s} << false
            << QStringList{created_line} << none;
        // A copy in /opt first started by root: every other user gets the files in a folder of their own.
        const QStringList both{created_line, copied_line};
        for (const QString& file : {u"config.json"_s, u"keywords.csv"_s, u"articles/articles_1.txt"_s})
            QTest::addRow("unwritable folder holding %s: copied into the data folder", qPrintable(file))
                << ProgramDir::no_write_permission << QStringList{file} << false << both << QStringList{file};
        QTest::newRow("unwritable folder holding the whole set: all of it copied")
            << ProgramDir::no_write_permission
            << QStringList{u"config.json"_s, u"keywords.csv"_s, u"articles/articles_2.txt"_s,
                           u"articles/generated_images/a.png"_s, u"notes.txt"_s}
            << false << both
            << QStringList{u"articles/articles_2.txt"_s, u"articles/generated_images/a.png"_s,
                           u"config.json"_s, u"keywords.csv"_s};
        QTest::newRow("unwritable folder holding an empty article folder: nothing to copy")
            << ProgramDir::no_write_permission << QStringList{u"articles/"_s} << false
            << QStringList{created_line} << none;
    }
    void chooses_one_folder_per_start() {
        QFETCH(ProgramDir, kind);
        QFETCH(QStringList, files_inside);
        QFETCH(bool, beside_program);
        QFETCH(QStringList, line_starts);
        QFETCH(QStringList, copied);

        Places f(kind);
        if (!f.lock(files_inside))
            QSKIP("this machine does not allow the program folder to be made so (a mount needs root)");
        const QStringList before = entries(f.program);
        const QMap<QString, QByteArray> files_before = files_below(f.program);

        const WorkspaceChoice choice = choose_workspace(f.places());
        QCOMPARE(choice.folder, beside_program ? f.program : f.data);
        QStringList expected_lines;
        for (const QString& start : line_starts)
            expected_lines.append(start + QDir::toNativeSeparators(choice.folder));
        QCOMPARE(choice.log_lines, expected_lines);
        // Nothing is ever left, changed or taken away beside the executable, and the data folder
        // exists only when chosen.
        QCOMPARE(entries(f.program), before);
        QCOMPARE(files_below(f.program), files_before);
        QCOMPARE(QFileInfo(f.data).isDir(), !beside_program);
        QCOMPARE(files_below(f.data).keys(), copied);
        for (const QString& file : copied)
            QCOMPARE(read_bytes(QDir(f.data).filePath(file)), file.toUtf8());
    }

    // The lockout: root's first start left the files beside the program; another user must still be
    // able to save, in their own folder, and each start after the first leaves that folder alone.
    void files_beside_an_unwritable_program_are_copied_once() {
        Places f(ProgramDir::no_write_permission);
        // A pipe among the articles must not hold the start.
        QVERIFY(QDir().mkpath(QDir(f.program).filePath(u"articles"_s)));
        QVERIFY(
            ::mkfifo(QFile::encodeName(QDir(f.program).filePath(u"articles/articles_9.txt"_s)).constData(),
                     0600) == 0);
        QVERIFY(f.lock({u"config.json"_s, u"articles/articles_1.txt"_s}));
        // Written by root with a read-only mode.
        QVERIFY(
            QFile::setPermissions(QDir(f.program).filePath(u"config.json"_s),
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const QStringList before = entries(f.program);

        const WorkspaceChoice first = choose_workspace(f.places());
        QCOMPARE(first.folder, f.data);
        QCOMPARE(first.log_lines, QStringList({created_line + QDir::toNativeSeparators(f.data),
                                               copied_line + QDir::toNativeSeparators(f.data)}));
        QCOMPARE(files_below(f.data).keys(), QStringList({u"articles/articles_1.txt"_s, u"config.json"_s}));
        // This user can save there, over the copies too.
        QVERIFY(QFile::permissions(QDir(f.data).filePath(u"config.json"_s)) & QFileDevice::WriteOwner);
        write_bytes(QDir(f.data).filePath(u"config.json"_s), "saved by this user");
        write_bytes(QDir(f.data).filePath(u"keywords.csv"_s), "ID");

        const WorkspaceChoice second = choose_workspace(f.places());
        QCOMPARE(second.folder, f.data);
        QCOMPARE(second.log_lines, QStringList());
        QCOMPARE(read_bytes(QDir(f.data).filePath(u"config.json"_s)), "saved by this user");
        QCOMPARE(entries(f.program), before);
        QCOMPARE(read_bytes(QDir(f.program).filePath(u"config.json"_s)), "config.json");
    }

    void a_data_folder_in_use_is_not_overwritten() {
        Places f(ProgramDir::no_write_permission);
        QVERIFY(QDir().mkpath(f.data));
        write_bytes(QDir(f.data).filePath(u"keywords.csv"_s), "this user's table");
        QVERIFY(f.lock({u"config.json"_s, u"keywords.csv"_s}));

        const WorkspaceChoice choice = choose_workspace(f.places());
        QCOMPARE(choice.folder, f.data);
        QCOMPARE(choice.log_lines, QStringList());
        QCOMPARE(files_below(f.data).keys(), QStringList{u"keywords.csv"_s});
        QCOMPARE(read_bytes(QDir(f.data).filePath(u"keywords.csv"_s)), "this user's table");
    }

    void only_the_start_that_creates_the_data_folder_says_so() {
        Places f(ProgramDir::no_write_permission);
        QVERIFY(f.lock({}));
        const WorkspaceChoice first = choose_workspace(f.places());
        QCOMPARE(first.log_lines, QStringList{created_line + QDir::toNativeSeparators(f.data)});
        QVERIFY(QFileInfo(f.data).isDir());

        const WorkspaceChoice second = choose_workspace(f.places());
        QCOMPARE(second.folder, f.data);
        QCOMPARE(second.log_lines, QStringList());

        // Files written there by the first start keep the choice there, silently.
        write_bytes(QDir(f.data).filePath(u"config.json"_s), "{}");
        QCOMPARE(choose_workspace(f.places()).folder, f.data);
        QCOMPARE(choose_workspace(f.places()).log_lines, QStringList());
    }

    void a_data_folder_that_cannot_be_made_is_reported() {
        Places f(ProgramDir::no_write_permission);
        // A file where a parent folder would have to be.
        const QString blocker = QFileInfo(f.data).absolutePath();
        QVERIFY(QDir().mkpath(QFileInfo(blocker).absolutePath()));
        write_bytes(blocker, "not a folder");
        QVERIFY(f.lock({}));

        const WorkspaceChoice choice = choose_workspace(f.places());
        // Still the data folder: saves fail with their own lines rather than go beside the executable.
        QCOMPARE(choice.folder, f.data);
        QCOMPARE(choice.log_lines,
                 QStringList{u"❌ 作業フォルダを作成できません: "_s + QDir::toNativeSeparators(f.data)});
        QCOMPARE(entries(f.program), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceLocation)
#include "tst_workspace_location.moc"
