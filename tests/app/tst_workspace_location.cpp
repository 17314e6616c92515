#include "support/file_access.h"
#include "support/file_helpers.h"

#include "app/workspace_location.h"

#include <QDir>
#include <QFile>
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
    // is a folder); false when this machine does not allow it (a mount needs root).
    bool lock(const QStringList& files_inside) {
        for (const QString& name : files_inside) {
            if (name.endsWith(QLatin1Char('/')))
                QDir(program).mkpath(name);
            else
                write_bytes(QDir(program).filePath(name), "{}");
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
        QTest::addColumn<QString>("line_start");

        const QStringList none;
        const QString created = u"📁 設定と作業ファイルはこのフォルダに保存します: "_s;
        QTest::newRow("writable folder: beside the executable, silently")
            << ProgramDir::writable << none << true << QString();
        QTest::newRow("writable folder with files: the same")
            << ProgramDir::writable << QStringList{u"config.json"_s} << true << QString();
        QTest::newRow("no write permission: the data folder")
            << ProgramDir::no_write_permission << none << false << created;
        QTest::newRow("read-only mount, mode 0777: the data folder")
            << ProgramDir::read_only_mount << none << false << created;
        QTest::newRow("installed folder this process may write: the data folder")
            << ProgramDir::installed_but_writable << none << false << created;
        QTest::newRow("installed folder named through a link: the data folder")
            << ProgramDir::installed_through_link << none << false << created;
        QTest::newRow("installed folder holding a stray config.json: the data folder")
            << ProgramDir::installed_but_writable << QStringList{u"config.json"_s} << false << created;
        // A portable copy made read-only after use: its files stay where they are.
        for (const QString& file : {u"config.json"_s, u"keywords.csv"_s, u"articles/"_s})
            QTest::addRow("unwritable folder holding %s: stays, with a warning", qPrintable(file))
                << ProgramDir::no_write_permission << QStringList{file} << true
                << u"⚠️ プログラムのフォルダに書き込めません。設定と作業ファイルはここから読みますが、保存はできません: "_s;
    }
    void chooses_one_folder_per_start() {
        QFETCH(ProgramDir, kind);
        QFETCH(QStringList, files_inside);
        QFETCH(bool, beside_program);
        QFETCH(QString, line_start);

        Places f(kind);
        if (!f.lock(files_inside))
            QSKIP("this machine does not allow the program folder to be made so (a mount needs root)");
        const QStringList before = entries(f.program);

        const WorkspaceChoice choice = choose_workspace(f.places());
        QCOMPARE(choice.folder, beside_program ? f.program : f.data);
        if (line_start.isEmpty())
            QCOMPARE(choice.log_line, QString());
        else
            QCOMPARE(choice.log_line, line_start + QDir::toNativeSeparators(choice.folder));
        // Nothing is ever left beside the executable, and the data folder exists only when chosen.
        QCOMPARE(entries(f.program), before);
        QCOMPARE(QFileInfo(f.data).isDir(), !beside_program);
    }

    void only_the_start_that_creates_the_data_folder_says_so() {
        Places f(ProgramDir::no_write_permission);
        QVERIFY(f.lock({}));
        const WorkspaceChoice first = choose_workspace(f.places());
        QVERIFY(first.log_line.startsWith(u"📁 "_s));
        QVERIFY(QFileInfo(f.data).isDir());

        const WorkspaceChoice second = choose_workspace(f.places());
        QCOMPARE(second.folder, f.data);
        QCOMPARE(second.log_line, QString());

        // Files written there by the first start keep the choice there, silently.
        write_bytes(QDir(f.data).filePath(u"config.json"_s), "{}");
        QCOMPARE(choose_workspace(f.places()).folder, f.data);
        QCOMPARE(choose_workspace(f.places()).log_line, QString());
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
        QCOMPARE(choice.log_line, u"❌ 作業フォルダを作成できません: "_s + QDir::toNativeSeparators(f.data));
        QCOMPARE(entries(f.program), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceLocation)
#include "tst_workspace_location.moc"
