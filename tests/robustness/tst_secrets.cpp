// The WordPress application password, once typed into the settings dialog, reaches the
// credential store and nothing else: after every feature has run with it, neither config.json,
// nor any file in the program directory, nor the log, nor any request to the language-model
// server or SwarmUI carries it, in clear or in the Basic form WordPress gets it in.
#include "fakes/fake_llm_server.h"
#include "fakes/fake_swarm_server.h"
#include "support/app_fixture.h"
#include "support/posting_fixture.h"

#include "content/ui/article_dialog.h"
#include "content/ui/keyword_table_dialog.h"
#include "content/ui/text_spin_box.h"
#include "core/article_files.h"
#include "imaging/swarm_client.h"
#include "imaging/title_overlay.h"
#include "platform/credential_store.h"
#include "settings/ui/settings_dialog.h"
#include "shell/browse_field.h"
#include "shell/status_line.h"
#include "wordpress/posting_run.h"
#include "wordpress/ui/posting_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The test WordPress's account when this run has one, so that the posting run really posts;
// else an account of our own, and the posting run is left out.
const std::optional<TestWordPress> site = test_wordpress();
const QString password = site ? site->app_password : u"Tandrel Secret 7f3a Qz9w"_s;
const QString user = site ? site->user : u"editor"_s;

// Every form the password could leak in: as typed, percent-encoded, and in Basic authorisation.
QList<QByteArray> needles() {
    return {password.toUtf8(), (user + u':' + password).toUtf8().toBase64(), password.toUtf8().toBase64(),
            QUrl::toPercentEncoding(password)};
}

// Where in `haystack` a form of the password stands, or an empty text.
QString leak_in(const QByteArray& haystack) {
    for (const QByteArray& needle : needles()) {
        if (haystack.contains(needle))
            return QString::fromUtf8(needle);
    }
    return {};
}

template <typename Dialog> Dialog* open(AppFixture& f, QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    auto* dialog = f.window->findChild<Dialog*>();
    if (dialog && !QTest::qWaitForWindowExposed(qobject_cast<QWidget*>(dialog->parent())))
        return nullptr;
    return dialog;
}

QByteArray recorded(const RecordedRequest& request) {
    QByteArray all =
        QByteArray::fromStdString(request.method + ' ' + request.path + '?' + request.query + '\n');
    for (const auto& [name, value] : request.headers)
        all += QByteArray::fromStdString(name + ": " + value + '\n');
    return all + QByteArray::fromStdString(request.body);
}

void reply_with(FakeLlmServer& server, const QString& content) {
    ScriptedReply reply;
    reply.body = FakeLlmServer::chat_reply_body(content.toStdString());
    server.push_chat_reply(reply);
}

// Closes a dialog after its run with its close box.
void close(QWidget* dialog) {
    QPointer<QWidget> window = dialog;
    window->close();
    QTRY_VERIFY(!window);
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_password_stays_in_the_credential_store();
};

void TestSecrets::the_password_stays_in_the_credential_store() {
    // Without a session bus the store is missing, and the password lives in memory only: the
    // files, the log and the requests must not carry it either way.
    const bool have_store = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    const QString service = u"tandrel-secrets-%1"_s.arg(QCoreApplication::applicationPid());
    platform::CredentialStore credentials(service);
    AppFixture f(&credentials);
    FakeLlmServer server(FakeLlmServer::Flavour::LmStudio);
    FakeSwarmServer swarm;
    SettingsStore& settings = f.app->settings();
    settings.set("LMSTUDIO_URL", server.base_url() + "/v1");
    const QString exe = write_bytes(f.path(u"LM Studio"_s), "#!/bin/sh\n");
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settings.set("LMSTUDIO_EXE_PATH", exe.toStdString());
    settings.set("LMSTUDIO_MODEL", "lm-model");
    settings.set("SWARM_URL", swarm.base_url());

    // Settings: the password typed into its masked field and saved.
    {
        auto* d = open<SettingsDialog>(f, f.window->settings_button);
        QVERIFY(d);
        d->wordpress_url->setText(site ? site->url : u"https://blog.example"_s);
        d->username->setText(user);
        d->app_password->setText(password);
        QTest::mouseClick(d->save_button, Qt::LeftButton);
        QTRY_VERIFY(!f.app->is_wizard_open);
    }
    QCOMPARE(settings.text("APP_PASSWORD"), password);

    // Keyword table run.
    reply_with(server, u"1,旅行 国内,温泉・宿,週末 癒し\n2,旅行,紅葉・寺,秋"_s);
    {
        auto* d = open<KeywordTableDialog>(f, f.window->csv_button);
        QVERIFY(d);
        d->prompt_text->setPlainText(u"温泉"_s);
        d->required_categories_entry->setText(u"旅行"_s);
        d->required_tags_entry->setText(u"週末"_s);
        d->gen_count_entry->setText(u"2"_s);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        QTRY_VERIFY(d->run_button->isEnabled());
        QCOMPARE(d->status->text(), u"✅ CSV作成が完了しました"_s);
        close(qobject_cast<QWidget*>(d->parent()));
    }

    // Article run over the table just written.
    reply_with(server, u"<h1>箱根の温泉</h1>\n<p>本文</p>"_s);
    {
        auto* d = open<ArticleDialog>(f, f.window->html_button);
        QVERIFY(d);
        d->table_field->entry()->setText(u"keywords.csv"_s);
        d->start_id_entry->setText(u"1"_s);
        d->prompt_text->setPlainText(u"記事を書いてください。"_s);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        QTRY_VERIFY(d->run_button->isEnabled());
        QCOMPARE(d->status->text(), u"✅ HTML作成が完了しました！"_s);
        close(qobject_cast<QWidget*>(d->parent()));
    }
    QVERIFY(QFile::exists(f.path(u"articles/articles_1.txt"_s)));

    // The thumbnail of a posting run: the keyword translated, the picture generated, the title
    // drawn across it.
    reply_with(server, u"hot spring"_s);
    const std::optional<QString> thumbnail = generate_swarm_image(
        settings, f.app->run_context().log, f.clock, f.dir.path(), u"温泉"_s, u"64"_s, u"64"_s, QString());
    QVERIFY(thumbnail);
    QVERIFY(swarm.requests_to("POST", "/API/GenerateText2Image").size() == 1);

    QTRY_VERIFY(f.window->log_view->plain_text().contains(u"✅ [SwarmUI] 保存完了"_s));

    // The posting run with a generated thumbnail and the title drawn on it: the one place the
    // password is sent, to WordPress.
    if (site) {
        native_dialogs::set_message_box_observer(
            [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
        settings.set("LAST_CSV", f.path(u"keywords.csv"_s).toStdString());
        PostingChoices choices =
            PostingFixture::choices(u"articles_1.txt"_s, PostStatus::draft, ImageMode::generated);
        choices.use_overlay = true;
        choices.img_width = u"64"_s;
        choices.img_height = u"64"_s;
        reply_with(server, u"hot spring"_s);
        post_to_wordpress(f.app->context(), choices);
        QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 0, 60000);
        QTRY_VERIFY(f.window->log_view->plain_text().contains(u"✅ 投稿成功! ID: "_s));
        native_dialogs::clear_test_hooks();
    } else {
        qInfo("no test WordPress: the posting run is left out");
    }

    if (have_store)
        QCOMPARE(credentials.read(u"APP_PASSWORD"_s).value, std::optional<QString>(password));
    const QByteArray config = read_bytes(f.path(u"config.json"_s));
    QVERIFY(!config.isEmpty());
    QVERIFY(!config.contains("APP_PASSWORD"));
    QCOMPARE(leak_in(config), QString());

    int files = 0;
    QDirIterator walk(f.dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        ++files;
        QVERIFY2(leak_in(read_bytes(path)).isEmpty(), qPrintable(path));
    }
    QVERIFY(files >= 4); // config.json, keywords.csv, the article, the thumbnail

    const QString log = f.window->log_view->plain_text();
    QVERIFY(log.contains(u"✅ ID:1 保存完了: articles_1.txt"_s));
    QCOMPARE(leak_in(log.toUtf8()), QString());

    std::vector<RecordedRequest> requests = server.requests();
    const std::vector<RecordedRequest> swarm_requests = swarm.requests();
    requests.insert(requests.end(), swarm_requests.begin(), swarm_requests.end());
    const auto chats = std::count_if(requests.begin(), requests.end(), [](const RecordedRequest& r) {
        return r.path == "/v1/chat/completions";
    });
    QCOMPARE(chats, site ? 4 : 3); // keyword table, article, translation for each thumbnail
    for (const RecordedRequest& request : requests)
        QVERIFY2(leak_in(recorded(request)).isEmpty(), (request.method + ' ' + request.path).c_str());

    if (have_store)
        QVERIFY(credentials.write(u"APP_PASSWORD"_s, {}).ok);
}

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
