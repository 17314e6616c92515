// Every button that saves the settings, in every dialog, when the settings file cannot be written:
// one log line with the reason, the dialog's status line in red (where it has one), the dialog
// stays open, no run starts, and the values are in the store all the same. Once the file can be
// written, the dialog's save button saves them.
#include "support/app_fixture.h"

#include "content/ui/article_dialog.h"
#include "content/ui/keyword_table_dialog.h"
#include "core/article_files.h"
#include "core/settings_store.h"
#include "core/worker_start.h"
#include "settings/ui/settings_dialog.h"
#include "shell/browse_field.h"
#include "shell/status_line.h"
#include "wordpress/posting_run.h"
#include "wordpress/ui/posting_dialog.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <nlohmann/json.hpp>

#include <string>

using namespace Qt::StringLiterals;

namespace {

// An open dialog, as the rows need it: the button pressed, the dialog's own save button, its
// status line (null where it has none) and one value the test gave it, with its key.
struct DialogUnderTest {
    QPointer<QWidget> window;
    QPushButton* pressed = nullptr;
    QPushButton* save = nullptr;
    StatusLine* status = nullptr;
    std::string key;
    QString value;
};

template <typename Dialog> Dialog* find_dialog(const AppFixture& f) {
    auto* dialog = f.window->findChild<Dialog*>();
    return dialog && QTest::qWaitForWindowExposed(qobject_cast<QWidget*>(dialog->parent())) ? dialog
                                                                                            : nullptr;
}

template <typename Dialog> QWidget* window_of(Dialog* dialog) {
    return qobject_cast<QWidget*>(dialog->parent());
}

// Opens the dialog named by `which` through the main window, fills what its run checks, and
// gives one field a value of its own. `run` chooses the run button over the save button.
DialogUnderTest open(AppFixture& f, const QString& which, bool run) {
    DialogUnderTest under;
    if (which == u"keyword table"_s) {
        f.window->csv_button->click();
        auto* d = find_dialog<KeywordTableDialog>(f);
        if (!d)
            return under;
        d->prompt_text->setPlainText(u"旅"_s);
        under = {window_of(d), run ? d->run_button : d->save_button, d->save_button, d->status, "LAST_PROMPT",
                 u"旅"_s};
    } else if (which == u"article"_s) {
        QByteArray table = "\xEF\xBB\xBFid,category,keyword,tags\n";
        for (int id = 1; id <= 5; ++id)
            table += u"%1,旅行,箱根・温泉%1,週末\n"_s.arg(id).toUtf8();
        write_bytes(f.path(u"keywords.csv"_s), table);
        f.window->html_button->click();
        auto* d = find_dialog<ArticleDialog>(f);
        if (!d)
            return under;
        d->table_field->entry()->setText(u"keywords.csv"_s);
        d->start_id_entry->setText(u"3"_s);
        d->prompt_text->setPlainText(u"指示"_s);
        under = {window_of(d),       run ? d->run_button : d->save_button,
                 d->save_button,     d->status,
                 "HTML_GEN_NEXT_ID", u"3"_s};
    } else if (which == u"posting"_s) {
        QDir().mkpath(article_folder(f.dir.path()));
        write_bytes(QDir(article_folder(f.dir.path())).filePath(u"articles_1.txt"_s), "T");
        f.app->settings().set("LAST_POSTED_ID", "0");
        f.window->wp_button->click();
        auto* d = find_dialog<PostingDialog>(f);
        if (!d)
            return under;
        d->ui().width_field->setText(u"640"_s);
        under = {window_of(d),        run ? d->ui().post_button : d->ui().save_button,
                 d->ui().save_button, d->ui().status_line,
                 "IMG_WIDTH",         u"640"_s};
    } else if (which == u"settings"_s) {
        f.window->settings_button->click();
        auto* d = find_dialog<SettingsDialog>(f);
        if (!d)
            return under;
        d->wordpress_url->setText(u" https://new.example "_s);
        under = {window_of(d), d->save_button,  d->save_button,
                 nullptr,      "WORDPRESS_URL", u"https://new.example"_s};
    }
    return under;
}

} // namespace

class TestFailedSettingsSave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_failed_save_is_reported_and_starts_nothing_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("run");
        QTest::newRow("keyword table, save") << u"keyword table"_s << false;
        QTest::newRow("keyword table, run") << u"keyword table"_s << true;
        QTest::newRow("article, save") << u"article"_s << false;
        QTest::newRow("article, run") << u"article"_s << true;
        QTest::newRow("posting, save") << u"posting"_s << false;
        QTest::newRow("posting, post") << u"posting"_s << true;
        QTest::newRow("settings, save") << u"settings"_s << false;
    }
    void a_failed_save_is_reported_and_starts_nothing() {
        QFETCH(QString, dialog);
        QFETCH(bool, run);
        AppFixture f;
        // A folder where the settings file should go cannot be replaced by a file.
        QVERIFY(QDir().mkdir(f.path(u"config.json"_s)));
        const DialogUnderTest d = open(f, dialog, run);
        QVERIFY(d.window);

        d.pressed->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(d.window);
        QVERIFY(d.window->isVisible());
        QVERIFY(f.app->is_wizard_open);
        if (d.status) {
            QCOMPARE(d.status->text(), u"❌ 設定の保存に失敗しました"_s);
            QCOMPARE(d.status->color(), u"red"_s);
        }
        const QStringList lines = f.log_lines();
        QCOMPARE(lines.size(), 1);
        const QString prefix = u"] ❌ 設定の保存に失敗しました: "_s;
        QVERIFY2(lines[0].contains(prefix) && !lines[0].endsWith(prefix), qPrintable(lines[0]));
        // No run started, and the run button stays usable.
        QCOMPARE(workers_running(), 0);
        QVERIFY(d.pressed->isEnabled());
        // The values are in effect all the same.
        QCOMPARE(f.app->settings().text(d.key), d.value);

        // Once the file can be written, saving again works.
        QVERIFY(QDir().rmdir(f.path(u"config.json"_s)));
        d.save->click();
        const auto saved =
            nlohmann::json::parse(read_bytes(f.path(u"config.json"_s)).toStdString(), nullptr, false);
        QVERIFY(saved.is_object() && saved.contains(d.key));
        QCOMPARE(QString::fromStdString(saved.at(d.key).get<std::string>()), d.value);
        QCOMPARE(f.log_lines().filter(u"❌"_s).size(), 1);
        // The settings dialog closes with its save; the others stay open.
        QCOMPARE(f.app->is_wizard_open, dialog != u"settings"_s);
    }
};

QTEST_MAIN(TestFailedSettingsSave)
#include "tst_failed_settings_save.moc"
