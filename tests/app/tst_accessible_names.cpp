// What a screen reader says of each field of the main window and the four dialogs: its role and
// its name, read through Qt's accessibility interfaces on the real windows.
#include "support/app_fixture.h"

#include "shell/wizard_window.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One field as it is announced. The role belongs to the comparison because two fields of a window
// may share a name.
struct Said {
    QAccessible::Role role;
    QString name;
    // Lets QList::contains look for an expected role and name together.
    bool operator==(const Said&) const = default;
};

// What a screen reader names a field by. On Linux Qt gives a list (combo box) its value as its name
// and its label through a relation: the label, like the reader, comes first.
QString spoken_name(QAccessibleInterface* field) {
    // Only a label that is static text counts, and the first one found wins. A list without such a
    // label falls through to its own name below, like any other field.
    if (field->role() == QAccessible::ComboBox)
        for (const auto& [label, relation] : field->relations(QAccessible::Label))
            if (label->role() == QAccessible::StaticText)
                return label->text(QAccessible::Name);
    // For fields other than lists the accessible name is taken directly, with no look at
    // relations.
    return field->text(QAccessible::Name);
}

// The kinds of widget that hold a value the user types or picks. Buttons, check boxes and radio
// buttons are not among them, as their own caption can name them.
bool is_input(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w);
}

// The widgets the keyboard reaches in `window`.
QList<QWidget*> fields_of(QWidget* window) {
    QList<QWidget*> fields;
    // Searches all depths below the window. isVisibleTo leaves out what is hidden inside the
    // window without needing the window itself on screen. A widget with a focus proxy is skipped
    // because another one takes the focus for it: the line edit inside a spin box, for example,
    // would otherwise be listed beside its box. Disabled fields are kept.
    for (QWidget* w : window->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(window) && !w->focusProxy())
            fields.append(w);
    return fields;
}

// Role and name of every widget the keyboard reaches in `window`.
QList<Said> said_of_fields(QWidget* window) {
    QList<Said> said;
    for (QWidget* w : fields_of(window)) {
        // The interface stays owned by Qt's accessibility cache, so it is used here and not
        // deleted.
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(w);
        said.append({field->role(), spoken_name(field)});
    }
    return said;
}

// Text for failure messages: the role as its enum number, then the name, with the fields separated
// by bars.
QString listing(const QList<Said>& said) {
    QStringList lines;
    for (const Said& one : said)
        lines << QStringLiteral("%1 %2").arg(int(one.role)).arg(one.name);
    return lines.join(u" | "_s);
}

} // namespace

// Two views of the same windows: a hand-written table fixes exact roles and names, and a sweep
// over the windows catches a field nobody has put in the table.
class TestAccessibleNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void each_field_has_its_role_and_name_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        // Runs on across the windows, so that equal names still give distinct row titles: the main
        // window takes 1 to 5 and the first csv row is number 6.
        int number = 0;
        const auto row = [&number](const char* window, QAccessible::Role role, const char16_t* name) {
            // The field's name is an argument of the format and not part of it, so a percent sign
            // in a name would do no harm.
            QTest::addRow("%s %d: %s", window, ++number, qPrintable(QString::fromUtf16(name)))
                << QString::fromLatin1(window) << int(role) << QString::fromUtf16(name);
        };
        using R = QAccessible::Role;
        // Names are compared in full, with icons, brackets and closing colons, so a changed
        // caption needs its row changed too.
        row("main", R::Button, u"📊 CSV生成");
        row("main", R::Button, u"📝 HTML生成");
        row("main", R::Button, u"🌐 WordPress投稿");
        row("main", R::Button, u"⚙ 設定");
        row("main", R::List, u"実行ログ");

        row("csv", R::EditableText, u"生成プロンプト:");
        row("csv", R::EditableText, u"必須カテゴリ (カンマ区切り / 最大3つ):");
        row("csv", R::EditableText, u"必須タグ (カンマ区切り / 最大3つ):");
        row("csv", R::EditableText, u"生成する行数:");
        // Announced as a spin box and not as editable text, because fields_of lists the box and
        // not the editor inside it.
        row("csv", R::SpinBox, u"1行あたりのカテゴリ数 (1-3 ※必須含む):");
        row("csv", R::SpinBox, u"1行あたりのキーワード数 (1-5):");
        row("csv", R::SpinBox, u"1行あたりのタグ数 (1-3 ※必須含む):");
        row("csv", R::RadioButton, u"新規に作成(既存ファイルを上書き)");
        row("csv", R::RadioButton, u"追記(ID継続 / ファイルがない場合は新規作成)");
        row("csv", R::Button, u"💾 設定を保存");
        row("csv", R::Button, u"🚀 CSV作成");

        row("html", R::EditableText, u"生成用CSVファイル:");
        row("html", R::Button, u"参照");
        row("html", R::EditableText, u"開始ID:");
        row("html", R::EditableText, u"終了ID（空欄=1件のみ）");
        row("html", R::EditableText, u"プロンプト:");
        row("html", R::Button, u"💾 設定を保存");
        row("html", R::Button, u"🚀 HTML作成");
        row("html", R::Button, u"⏹ 停止");

        row("wp", R::RadioButton, u"公開");
        row("wp", R::RadioButton, u"下書き");
        row("wp", R::RadioButton, u"予約");
        row("wp", R::ComboBox, u"投稿予定の記事:");
        // The role is plain text, yet the row passes only while the preview can be reached with
        // Tab, since other widgets never get into the compared list.
        row("wp", R::StaticText, u"記事のプレビュー");
        row("wp", R::EditableText, u"年");
        row("wp", R::ComboBox, u"月");
        row("wp", R::ComboBox, u"日");
        row("wp", R::ComboBox, u"時");
        row("wp", R::ComboBox, u"分");
        row("wp", R::CheckBox, u"連続予約投稿");
        row("wp", R::SpinBox, u"件数");
        row("wp", R::SpinBox, u"間隔");
        row("wp", R::CheckBox, u"重複チェック");
        row("wp", R::CheckBox, u"英語スラッグ");
        row("wp", R::CheckBox, u"抜粋を生成");
        row("wp", R::CheckBox, u"画像にタイトル名を入れる");
        row("wp", R::CheckBox, u"代替テキスト");
        row("wp", R::Button, u"文字:");
        row("wp", R::Button, u"背景:");
        row("wp", R::CheckBox, u"背景半透明");
        row("wp", R::RadioButton, u"デフォルト画像");
        row("wp", R::RadioButton, u"ファイルを選択");
        // Same name as the radio button above; only the role tells the path field from the choice
        // that goes with it.
        row("wp", R::EditableText, u"ファイルを選択");
        row("wp", R::Button, u"参照");
        row("wp", R::RadioButton, u"AI生成 (SwarmUI)");
        row("wp", R::EditableText, u"画像の幅");
        row("wp", R::EditableText, u"画像の高さ");
        row("wp", R::EditableText, u"画像生成プロンプト:");
        row("wp", R::Button, u"💾 投稿設定を保存");
        row("wp", R::Button, u"🚀 WordPressに投稿");

        row("settings", R::EditableText, u"サイトURL");
        row("settings", R::EditableText, u"ユーザー名");
        row("settings", R::EditableText, u"アプリパスワード");
        row("settings", R::EditableText, u"デフォルト画像パス");
        row("settings", R::EditableText, u"Ollama URL");
        row("settings", R::EditableText, u"モデルフォルダ (manifests/.../library)");
        row("settings", R::Button, u"選択");
        // On Linux the name of a list like this comes from its label, not from the model selected
        // in it.
        row("settings", R::ComboBox, u"CSV生成用モデル");
        row("settings", R::ComboBox, u"HTML生成用モデル");
        row("settings", R::EditableText, u"LM Studio API URL");
        row("settings", R::EditableText, u"使用モデル名 (LM Studioでロード中の名称)");
        row("settings", R::EditableText, u"LM Studio 起動パス (LM Studio.exe)");
        row("settings", R::ComboBox, u"使用するAIサービスを選択");
        row("settings", R::EditableText, u"SwarmUI URL");
        row("settings", R::EditableText, u"モデルフォルダ (Models/Stable-Diffusion)");
        row("settings", R::ComboBox, u"使用するモデルファイル");
        row("settings", R::EditableText, u"起動バッチ (launch-windows.bat)");
        row("settings", R::Button, u"💾 設定を保存");
    }
    void each_field_has_its_role_and_name() {
        QFETCH(QString, window);
        QFETCH(int, role);
        QFETCH(QString, name);
        // A new fixture for each row, so no window left open by one row is there in the next.
        AppFixture f;
        QWidget* shown = f.open_window(window);
        // Stops the row here when no window was opened, before the pointer is used.
        QVERIFY(shown);
        const QList<Said> said = said_of_fields(shown);
        // One match anywhere is enough: order is not compared, further fields do not fail the row,
        // and fields that share role and name are covered by a single row.
        QVERIFY2(said.contains(Said{QAccessible::Role(role), name}), qPrintable(listing(said)));
    }

    // No field of any window is left for the screen reader without a name.
    void no_field_is_nameless_data() {
        // Rows come from the fixture's own list of windows, so a window added there is swept
        // without a change here.
        QTest::addColumn<QString>("window");
        for (const char* which : AppFixture::window_names)
            QTest::newRow(which) << QString::fromLatin1(which);
    }
    void no_field_is_nameless() {
        QFETCH(QString, window);
        AppFixture f;
        QWidget* shown = f.open_window(window);
        QVERIFY(shown);
        const QList<Said> said = said_of_fields(shown);
        // With an empty list the loops below would have nothing to check and the test would pass
        // without having seen a field.
        QVERIFY(!said.isEmpty());
        // Setting this variable prints what each window says, which helps when rows of the table
        // above have to be written or corrected.
        if (qEnvironmentVariableIsSet("TANDREL_LIST_FIELDS"))
            qInfo().noquote() << listing(said);
        // A name of nothing but spaces counts as no name. The whole listing is printed on failure,
        // because the nameless field can only be recognised by its neighbours.
        for (const Said& one : said)
            QVERIFY2(!one.name.trimmed().isEmpty(), qPrintable(listing(said)));
        // Each input carries the name itself, whatever reads it.
        for (QWidget* w : fields_of(shown))
            if (is_input(w))
                QVERIFY2(!w->accessibleName().isEmpty(), w->metaObject()->className());
    }
};

// Real windows and their accessibility interfaces need a full QApplication.
QTEST_MAIN(TestAccessibleNames)
#include "tst_accessible_names.moc"
