// What a screen reader says of each field of the main window and the four dialogs: its role and
// its name, read through Qt's accessibility interfaces on the real windows.
#include "support/app_fixture.h"

#include "shell/wizard_window.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QWidget* open_window(AppFixture& f, const QString& which) {
    if (which == u"csv"_s)
        f.app->open_csv_wizard();
    else if (which == u"html"_s)
        f.app->open_html_wizard();
    else if (which == u"wp"_s)
        f.app->open_wp_wizard();
    else if (which == u"settings"_s)
        f.app->open_settings();
    else
        return f.window;
    return f.window->findChild<WizardWindow*>();
}

struct Said {
    QAccessible::Role role;
    QString name;
    bool operator==(const Said&) const = default;
};

// Role and name of every widget the keyboard reaches in `window`.
QList<Said> said_of_fields(QWidget* window) {
    QList<Said> said;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !w->isVisibleTo(window) || w->focusProxy())
            continue;
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(w);
        said.append({field->role(), field->text(QAccessible::Name)});
    }
    return said;
}

QString listing(const QList<Said>& said) {
    QStringList lines;
    for (const Said& one : said)
        lines << QStringLiteral("%1 %2").arg(int(one.role)).arg(one.name);
    return lines.join(u" | "_s);
}

} // namespace

class TestAccessibleNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void each_field_has_its_role_and_name_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        const auto row = [](const char* window, QAccessible::Role role, const QString& name) {
            QTest::addRow("%s: %s", window, qPrintable(name)) << QString::fromLatin1(window) << int(role) << name;
        };
        using R = QAccessible::Role;
        row("main", R::Button, u"📊 CSV生成"_s);
        row("main", R::Button, u"📝 HTML生成"_s);
        row("main", R::Button, u"🌐 WordPress投稿"_s);
        row("main", R::Button, u"⚙ 設定"_s);
        row("main", R::List, u"実行ログ"_s);
    }
    void each_field_has_its_role_and_name() {
        QFETCH(QString, window);
        QFETCH(int, role);
        QFETCH(QString, name);
        AppFixture f;
        QWidget* shown = open_window(f, window);
        QVERIFY(shown);
        const QList<Said> said = said_of_fields(shown);
        QVERIFY2(said.contains(Said{QAccessible::Role(role), name}), qPrintable(listing(said)));
    }

    // No field of any window is left for the screen reader without a name.
    void no_field_is_nameless_data() {
        QTest::addColumn<QString>("window");
        for (const char* which : {"main", "csv", "html", "wp", "settings"})
            QTest::newRow(which) << QString::fromLatin1(which);
    }
    void no_field_is_nameless() {
        QFETCH(QString, window);
        AppFixture f;
        QWidget* shown = open_window(f, window);
        QVERIFY(shown);
        const QList<Said> said = said_of_fields(shown);
        QVERIFY(!said.isEmpty());
        if (qEnvironmentVariableIsSet("TANDREL_LIST_FIELDS"))
            qInfo().noquote() << listing(said);
        for (const Said& one : said)
            QVERIFY2(!one.name.trimmed().isEmpty(), qPrintable(listing(said)));
    }
};

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessible_names.moc"
