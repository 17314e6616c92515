// Which font the title overlay uses, and that a font the system already lists costs no
// registration: registering reads the whole file under the toolkit's process-wide font lock, which
// the window needs to paint any text. The cases run in order in one process, so the toolkit's
// application-font ids tell what was registered.
#include "imaging/title_font.h"
#include "platform/system_fonts.h"

#include <QGuiApplication>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString installed_font_path(const QString& file_name) {
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::FontsLocation)) {
        QDirIterator found(folder, {file_name}, QDir::Files, QDirIterator::Subdirectories);
        if (found.hasNext())
            return found.next();
    }
    return {};
}

} // namespace

class TestTitleFont : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void an_installed_font_is_used_by_name_without_registering() {
        const QString path = installed_font_path(QStringLiteral("NotoSansCJK-Regular.ttc"));
        QVERIFY2(!path.isEmpty(), "fonts-noto-cjk is not installed");
        QCOMPARE(platform::installed_font_family(path.toStdString()),
                 std::optional<std::string>("Noto Sans CJK JP"));

        const TitleFont chosen = choose_title_font({QStringLiteral("NotoSansCJK-Regular.ttc")}, 40);
        QCOMPARE(chosen.file, QStringLiteral("NotoSansCJK-Regular.ttc"));
        QCOMPARE(QFontInfo(chosen.font).family(), QStringLiteral("Noto Sans CJK JP"));
        QCOMPARE(QFontInfo(chosen.font).pixelSize(), 40);
        QVERIFY2(QFontDatabase::applicationFontFamilies(0).isEmpty(),
                 "the installed font was registered again");
    }

    void a_font_file_the_system_does_not_list_is_registered() {
        const QString installed = installed_font_path(QStringLiteral("DejaVuSans.ttf"));
        QVERIFY2(!installed.isEmpty(), "fonts-dejavu-core is not installed");
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("title.ttf"));
        QVERIFY(QFile::copy(installed, copy));
        QCOMPARE(platform::installed_font_family(copy.toStdString()), std::nullopt);
        QCOMPARE(platform::installed_font_family(dir.filePath(QStringLiteral("missing.ttf")).toStdString()),
                 std::nullopt);

        const TitleFont chosen = choose_title_font({dir.filePath(QStringLiteral("missing.ttf")), copy}, 30);
        QCOMPARE(chosen.file, copy);
        QCOMPARE(QFontInfo(chosen.font).family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(QFontDatabase::applicationFontFamilies(0), QStringList{QStringLiteral("DejaVu Sans")});
    }
};

QTEST_MAIN(TestTitleFont)
#include "tst_title_font.moc"
