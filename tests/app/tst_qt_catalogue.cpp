// Qt's own texts in the program's language: a real message box's standard buttons and a text
// field's context menu, after the start-up's loading of Qt's catalogue.
#include "app/qt_catalogue.h"

#include "support/outside_programs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString qt_folder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

// Tests that need Qt's own catalogues ask this first and skip when a file is absent; "ja" looks
// for qtbase_ja.qm.
bool has_catalogue(const QString& language) {
    return QFile::exists(QDir(qt_folder()).filePath(QStringLiteral("qtbase_%1.qm").arg(language)));
}

// Builds a new box on each call, so the texts come from the catalogue installed at that moment;
// the box is never shown. The result is ordered Yes, No, Cancel whatever the order of the flags,
// and buttons not asked for are passed over because box.button() returns null for them.
QStringList button_texts(QMessageBox::StandardButtons buttons) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("?"), buttons);
    QStringList texts;
    for (QMessageBox::StandardButton which : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        if (buttons & which)
            texts << box.button(which)->text();
    return texts;
}

QStringList context_menu_texts() {
    QLineEdit field(QStringLiteral("文字"));
    // The caller owns the menu that createStandardContextMenu() returns. Declared after the field,
    // it is destroyed before it.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    // Separators carry no text and are left out. A shortcut follows the text after a tab, so
    // "&Copy\tCtrl+C" is reduced to "&Copy".
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

} // namespace

class TestQtCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each test installs at most one catalogue; it goes again after it.
    void cleanup() {
        // An installed translator belongs to the application, which all tests in this process
        // share; one left behind would turn the English texts the next test expects into another
        // language. findChildren() returns a list of its own, so deleting while looping does not
        // disturb it.
        for (QTranslator* catalogue : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(catalogue);
            delete catalogue;
        }
    }

    // Japanese is both a language of its own and the fallback: the C locale and Esperanto, which
    // has no catalogue, end at qtbase_ja.qm, while German finds its own file.
    void the_systems_language_or_japanese_data() {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("buttons");
        const QStringList japanese = {QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"),
                                      QStringLiteral("キャンセル")};
        QTest::newRow("Japanese system")
            << QLocale(QLocale::Japanese, QLocale::Japan) << QStringLiteral("qtbase_ja.qm") << japanese;
        QTest::newRow("no language (C)") << QLocale::c() << QStringLiteral("qtbase_ja.qm") << japanese;
        QTest::newRow("a language Qt has no catalogue for")
            << QLocale(QLocale::Esperanto) << QStringLiteral("qtbase_ja.qm") << japanese;
        QTest::newRow("German system")
            << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("qtbase_de.qm")
            << QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein"), QStringLiteral("Abbrechen")};
    }
    void the_systems_language_or_japanese() {
        QFETCH(QLocale, system);
        QFETCH(QString, file);
        QFETCH(QStringList, buttons);
        if (!has_catalogue(QStringLiteral("ja")) || !has_catalogue(QStringLiteral("de")))
            QSKIP("Qt's catalogues are not installed (Debian package qt6-translations-l10n)");
        // The return value is the path of the loaded file. Only its name is compared, as either of
        // the searched folders may hold it.
        const QString loaded = install_qt_catalogue(*qApp, system);
        QCOMPARE(QFileInfo(loaded).fileName(), file);
        QCOMPARE(button_texts(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel), buttons);
    }

    // The duplicate question's buttons and every text field's context menu.
    void a_japanese_desktop_reads_japanese() {
        if (!has_catalogue(QStringLiteral("ja")))
            QSKIP("Qt's Japanese catalogue is not installed (Debian package qt6-translations-l10n)");
        // The English texts before the installation show that the Japanese ones below come from
        // this call and not from an earlier state.
        QCOMPARE(button_texts(QMessageBox::Yes | QMessageBox::No),
                 (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
        QVERIFY(!install_qt_catalogue(*qApp, QLocale(QLocale::Japanese, QLocale::Japan)).isEmpty());
        QCOMPARE(button_texts(QMessageBox::Yes | QMessageBox::No),
                 (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}));
        const QStringList menu = context_menu_texts();
        // Each expected entry is looked up separately, so further entries and their order do not
        // matter; a failure prints the whole menu joined with "|".
        for (const char16_t* text :
             {u"元に戻す(&U)", u"切り取り(&T)", u"コピー(&C)", u"貼り付け(&P)", u"削除"})
            QVERIFY2(menu.contains(QString::fromUtf16(text)), qPrintable(menu.join(QLatin1Char('|'))));
        QVERIFY(!menu.contains(QStringLiteral("&Copy")));
    }

    // The folder beside the executable comes first, as windeployqt lays a Windows build out.
    void the_folder_beside_the_program_comes_first() {
        if (!has_catalogue(QStringLiteral("de")))
            QSKIP("Qt's catalogues are not installed (Debian package qt6-translations-l10n)");
        QCOMPARE(qt_catalogue_folders(),
                 (QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                              qt_folder()}));
        // A catalogue there wins over Qt's own: here, German under the Japanese name.
        QTemporaryDir beside;
        // The German content under the Japanese name makes the source visible: "&Ja" can only come
        // from this copy, whereas Qt's own qtbase_ja.qm would give "はい(&Y)".
        QVERIFY(QFile::copy(QDir(qt_folder()).filePath(QStringLiteral("qtbase_de.qm")),
                            beside.filePath(QStringLiteral("qtbase_ja.qm"))));
        const QString loaded =
            install_qt_catalogue(*qApp, QLocale(QLocale::Japanese), {beside.path(), qt_folder()});
        QCOMPARE(loaded, beside.filePath(QStringLiteral("qtbase_ja.qm")));
        QCOMPARE(button_texts(QMessageBox::Yes), QStringList{QStringLiteral("&Ja")});
    }

    // The program's own start, in a system's language as the environment gives it.
    void the_program_loads_it_at_start_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("texts");
        // The exact bytes the helper program prints, one line for each text, in UTF-8.
        const QByteArray japanese = "yes: はい(&Y)\nno: いいえ(&N)\ncopy: コピー(&C)\n";
        QTest::newRow("Japanese") << u"ja_JP.UTF-8"_s << japanese;
        QTest::newRow("none (C)") << u"C.UTF-8"_s << japanese;
        QTest::newRow("German") << u"de_DE.UTF-8"_s << QByteArray("yes: &Ja\nno: &Nein\ncopy: &Kopieren\n");
    }
    // A process takes its language from the environment when it starts, so each row needs a new
    // process rather than another call in this one.
    void the_program_loads_it_at_start() {
        QFETCH(QString, language);
        QFETCH(QByteArray, texts);
        if (!has_catalogue(QStringLiteral("ja")) || !has_catalogue(QStringLiteral("de")))
            QSKIP("Qt's catalogues are not installed (Debian package qt6-translations-l10n)");
        // The program directory is the executable's: a copy of the program in a folder of its own.
        QTemporaryDir dir;
        const QString program = dir.filePath(u"qt_texts_at_start"_s);
        QVERIFY(QFile::copy(test_binary(u"qt_texts_at_start"_s), program));
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These variables override one another, LC_ALL before LC_MESSAGES before LANG, and
        // LANGUAGE is a further list of preferences. Setting all four keeps the tester's own
        // language from deciding the result.
        for (const QString& name : {u"LC_ALL"_s, u"LC_MESSAGES"_s, u"LANG"_s, u"LANGUAGE"_s})
            env.insert(name, language);
        // No credential store: the person's own keyring is never asked.
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/bus"_s);
        app.setProcessEnvironment(env);
        app.start(program, {});
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitCode(), 0);
        // The whole output is compared, so an additional line on standard output fails too.
        QCOMPARE(app.readAllStandardOutput(), texts);
    }

    // No catalogue anywhere: Qt's texts stay English, and nothing is reported.
    void a_missing_catalogue_is_no_error() {
        // Has to be set before the call: from here on, any warning message fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QTemporaryDir empty;
        // Covers both ways of finding nothing, a folder without catalogues and a folder that does
        // not exist. The result is then an empty path.
        QCOMPARE(install_qt_catalogue(*qApp, QLocale(QLocale::Japanese),
                                      {empty.path(), empty.filePath(QStringLiteral("none"))}),
                 QString());
        // A translator that failed to load must not stay behind as a child of the application.
        QVERIFY(qApp->findChildren<QTranslator*>().isEmpty());
        QCOMPARE(button_texts(QMessageBox::Yes | QMessageBox::No),
                 (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
    }
};

// Creates the QApplication that qApp refers to in the tests and that the widgets need.
QTEST_MAIN(TestQtCatalogue)
#include "tst_qt_catalogue.moc"
