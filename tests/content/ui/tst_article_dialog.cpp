/*
 * Drives the article dialog through clicks against a scripted chat server and checks what the user
 * sees, what is logged, what is stored and which article files appear. A test writes a keyword
 * table, queues replies, opens the dialog, fills it and clicks; refusals show at once, while a run
 * goes on in a worker and is awaited by the run button becoming enabled again. Gates and held
 * replies freeze a run in the middle of a request, so that closing, stopping or changing settings
 * happens at a known moment. Runs share the stored next ID, the articles folder and the count of
 * running workers.
 */
#include "dialog_scene.h"

#include "content/article_generator.h"
#include "content/ui/article_dialog.h"
#include "shell/browse_field.h"
#include "shell/native_dialogs.h"
#include "shell/progress_ticker.h"
#include "shell/status_line.h"
#include "support/file_access.h"
#include "support/outside_programs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The UTF-8 byte order mark, put in front of the tables built by the helpers below;
// absent_columns_are_na_and_empty_fields_empty writes a table without it, so both forms are read.
const QByteArray bom("\xEF\xBB\xBF");
const QString lm_ready = u"✅ LM Studio は既に準備完了しています。"_s;
const QString completed = u"✅ HTML作成が完了しました！"_s;
const QString failed = u"❌ HTML作成に失敗しました。ログを確認してください。"_s;
// Its body has 13 characters, 10 in the first paragraph and 3 in the second, with heading and tags
// left out. The short-text warnings expected after saving it quote this 13, so a change of wording
// here changes those lines too.
const QString article = u"<h1>箱根の温泉ガイド</h1>\n<p>週末に行きたい温泉。</p>\n<p>まとめ</p>"_s;

// Rows 1 to 5 under the header.
QByteArray five_rows() {
    QByteArray table = bom + "id,category,keyword,tags\n";
    for (int id = 1; id <= 5; ++id)
        table += QStringLiteral("%1,旅行 国内%1,箱根・温泉%1,週末 癒し%1\n").arg(id).toUtf8();
    return table;
}

// Rows with the given IDs, in this order; row n has the keyword 箱根n, as numbered_table's.
QByteArray table_of(const QList<int>& ids) {
    QByteArray table = bom + "id,category,keyword,tags\n";
    for (int id : ids)
        table += QStringLiteral("%1,温泉,箱根%1,日帰り\n").arg(id).toUtf8();
    return table;
}

// Holds the model's reply for the row with `keyword` at `gate`, the first time it is asked for;
// every other reply is that row's article at once.
void hold_row_at(ContentScene& s, const QString& keyword, const std::shared_ptr<Gate>& gate) {
    s.server.set_chat_responder([keyword, gate](const RecordedRequest& request) {
        const QString asked = keyword_in(request);
        ScriptedReply reply;
        reply.body = FakeLlmServer::chat_reply_body(article_for(asked).toStdString());
        if (asked == keyword && !gate->reached())
            reply.gate = gate;
        return reply;
    });
}

// Gives the dialog object, whose parent is the window that tests close, resize or search for
// labels. nullptr means that no dialog was found or that its window did not appear in time.
// findChild returns one match, so a dialog closed before must be gone by now; ContentScene::close
// waits for that.
ArticleDialog* open_dialog(ContentScene& s) {
    s.f.app->open_html_wizard();
    auto* dialog = s.f.window->findChild<ArticleDialog*>();
    if (dialog && !QTest::qWaitForWindowExposed(qobject_cast<QWidget*>(dialog->parent()), run_wait_ms))
        return nullptr;
    return dialog;
}

// Leaves the end ID as the dialog loaded it, so a batch test has to set end_id_entry itself after
// this call. Nothing is trimmed here: the blanks some tests pass reach the dialog's own handling.
void fill(ArticleDialog* d, const QString& table, const QString& start, const QString& instruction) {
    d->table_field->entry()->setText(table);
    d->start_id_entry->setText(start);
    d->prompt_text->setPlainText(instruction);
}

// Clicks the run button and waits until the run has handed its button back with `status`.
void run_to_the_end(ArticleDialog* d, const QString& status = completed) {
    QTest::mouseClick(d->run_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);
    QCOMPARE(d->status->text(), status);
    QCOMPARE(d->status->color(), u"red"_s);
}

// A run for row 3 of five, whose reply the server holds back until the test releases it.
ArticleDialog* start_held_run(ContentScene& s) {
    write_bytes(s.path(u"keywords.csv"_s), five_rows());
    s.reply_with(article, ContentScene::Hold::until_released);
    ArticleDialog* d = open_dialog(s);
    if (!d)
        return nullptr;
    fill(d, u"keywords.csv"_s, u"3"_s, u"指示"_s);
    QTest::mouseClick(d->run_button, Qt::LeftButton);
    if (!QTest::qWaitFor([&s] { return s.server.held_replies_waiting() == 1; }, run_wait_ms))
        return nullptr;
    return d;
}

// Compares log messages; an expected one ending in "*" is a prefix of a longer message.
void compare_messages(const QStringList& logged, const QStringList& expected) {
    // Lists of different size cannot compare equal, so this comparison fails and returns from the
    // function. The loop below can then use one index for both lists.
    if (logged.size() != expected.size())
        QCOMPARE(logged, expected);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // A starred entry of n characters stands for a prefix of n - 1 and demands at least one
        // character more. For "AB*" the prefix is "AB": "ABC" passes, "AB" alone does not, so an
        // error line without its detail is noticed.
        if (expected[i].endsWith(u'*'))
            QVERIFY2(logged[i].startsWith(expected[i].chopped(1)) &&
                         logged[i].size() > expected[i].size() - 1,
                     qPrintable(logged[i]));
        else
            QCOMPARE(logged[i], expected[i]);
    }
}

// Reads the content of the first message in the request. at() throws if a level is absent, so a
// request of another shape fails loudly instead of comparing as empty text.
QString user_prompt_of(const RecordedRequest& request) {
    return QString::fromStdString(nlohmann::json::parse(request.body).at("messages").at(0).at("content"));
}

} // namespace

class TestArticleDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_empty_bin;

    // Built at run time from the scene's path, and with the platform's separators, as the log
    // shows them.
    QString folder_created(const ContentScene& s) const {
        return u"📁 フォルダ作成完了: "_s + QDir::toNativeSeparators(s.path(u"articles"_s));
    }

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. The chooser hooks are cleared
    // and the workers awaited, so that a run still going cannot log or write while the next test
    // is under way.
    void cleanup() {
        native_dialogs::clear_test_hooks();
        QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 0, run_wait_ms);
    }

    void the_dialog_as_laid_out() {
        ContentScene s;
        ArticleDialog* d = open_dialog(s);
        QVERIFY(d);
        auto* window = qobject_cast<QWidget*>(d->parent());
        QCOMPARE(window->windowTitle(), u"HTML生成"_s);
        QCOMPARE(d->table_field->entry()->text(), QString()); // LAST_CSV is not among the defaults
        QCOMPARE(d->start_id_entry->text(), u"1"_s);
        QCOMPARE(d->prompt_text->toPlainText(),
                 u"以下のキーワードを使って、読者に役立つHTML記事を作成してください。"_s);
        QCOMPARE(d->status->text(), QString());

        const QList<QPair<QWidget*, QString>> fields = {
            {d->table_field->entry(), u"生成用CSVファイル:"_s},
            {d->start_id_entry, u"開始ID:"_s},
            {d->prompt_text, u"プロンプト:"_s},
        };
        const QList<QLabel*> labels = window->findChildren<QLabel*>();
        // Walks the fields from top to bottom. Each is found through the label whose buddy it is,
        // and each label must start below the top of the field before it; -1 lets the first label
        // sit at 0.
        int last_y = -1;
        for (const auto& [field, text] : fields) {
            QCOMPARE(field->accessibleName(), text);
            const auto label =
                std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == field; });
            QVERIFY(label != labels.end());
            QCOMPARE((*label)->text(), text);
            QVERIFY((*label)->mapTo(window, QPoint(0, 0)).y() > last_y);
            last_y = field->mapTo(window, QPoint(0, 0)).y();
        }
        // The loop above has already proved that this label exists, so the result is dereferenced
        // without another check.
        const QLabel* table_label = *std::find_if(
            labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == d->table_field->entry(); });
        QCOMPARE(table_label->font().family(), u"MS Gothic"_s);
        QCOMPARE(table_label->font().pointSize(), 9);
        QVERIFY(table_label->font().bold());

        QCOMPARE(d->table_field->button()->text(), u"参照"_s);
        QVERIFY(d->table_field->entry()->width() > 3 * d->table_field->button()->width());
        QVERIFY(d->start_id_entry->width() < window->width() / 3);
        QCOMPARE(d->save_button->text(), u"💾 設定を保存"_s);
        QVERIFY(d->save_button->styleSheet().contains(u"#f0f0f0"_s));
        QCOMPARE(d->run_button->text(), u"🚀 HTML作成"_s);
        QVERIFY(d->run_button->styleSheet().contains(u"#2E7D32"_s));
        QVERIFY(d->run_button->styleSheet().contains(u"color: white"_s));
        QVERIFY(d->run_button->height() >= 2 * d->run_button->fontMetrics().lineSpacing());
        // y() is relative to the parent widget, so either the text field's own position or that of
        // the widget around it may be the one comparable with the status line.
        QVERIFY(d->prompt_text->y() < d->status->y() || d->prompt_text->parentWidget()->y() < d->status->y());
        QVERIFY(d->status->y() < d->save_button->y());
        QVERIFY(d->save_button->y() < d->run_button->y());

        // The instruction text takes what the window gains.
        const int before = d->prompt_text->height();
        // Growth by exactly 200 at a new height of 900 means that the window opened 700 high and
        // no other widget took a share. The layout settles in the event loop, hence the retry.
        window->resize(600, 900);
        QTRY_COMPARE_WITH_TIMEOUT(d->prompt_text->height(), before + 200, run_wait_ms);
    }

    void the_chooser_offers_csv_files() {
        ContentScene s;
        ArticleDialog* d = open_dialog(s);
        QStringList filters;
        QTimer poll;
        // The click on the browse button below does not return while the chooser is open. The
        // timer fires inside the chooser's own event loop, notes the filters and rejects the
        // chooser, which lets the click come back.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                filters = chooser->nameFilters();
                chooser->reject();
            }
        });
        poll.start(20);
        // Text put in beforehand makes the cancel visible: the later comparison expects the field
        // emptied, not left at old.csv.
        d->table_field->entry()->setText(u"old.csv"_s);
        QTest::mouseClick(d->table_field->button(), Qt::LeftButton);
        poll.stop();
        QCOMPARE(filters, QStringList{u"CSV files (*.csv)"_s});
        QCOMPARE(d->table_field->entry()->text(), QString()); // cancelled

        // From here a queued path answers in place of the chooser, so the click returns with the
        // field filled and needs no timer to close a window.
        native_dialogs::queue_open_file_answer(s.path(u"keywords.csv"_s));
        QTest::mouseClick(d->table_field->button(), Qt::LeftButton);
        QCOMPARE(d->table_field->entry()->text(), s.path(u"keywords.csv"_s));
    }

    // Saving accepts values that a run refuses: a table that does not exist and the start ID abc
    // are stored as they are. The trimming covers the full-width blank U+3000 and the line breaks
    // at both ends, while the break between the two prompt lines stays.
    void save_stores_the_trimmed_fields_unchecked() {
        ContentScene s;
        ArticleDialog* d = open_dialog(s);
        fill(d, u"  nowhere.csv "_s, u" abc\u3000"_s, u"\n 指示\n二行目 \n"_s);
        QTest::mouseClick(d->save_button, Qt::LeftButton);
        QCOMPARE(d->status->text(), u"✅ 設定を保存しました"_s);
        QCOMPARE(d->status->color(), u"blue"_s);
        QCOMPARE(s.stored_text("LAST_CSV"), std::string("nowhere.csv"));
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("abc"));
        QCOMPARE(s.stored_text("LAST_HTML_PROMPT"), std::string("指示\n二行目"));
        QVERIFY(s.messages().isEmpty());
    }

    void a_run_writes_the_article_and_advances() {
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        // Replies are handed out in the order queued, this one to the run for row 3 and the next
        // to the click that follows for row 4.
        s.reply_with(article);
        s.reply_with(u"<h1>四</h1>\n本文"_s);
        ArticleDialog* d = open_dialog(s);
        // A relative name is the table in the program directory, not in the working directory.
        fill(d, u" keywords.csv "_s, u"3"_s, u"温泉の記事を\n書いてください。"_s);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        // These checks need no waiting: the click itself has to show progress, lock the button and
        // store the trimmed fields. The stored next ID is still 3 here and becomes 4 once the
        // article is written.
        QCOMPARE(d->status->text(), u"⏳ HTML作成中..."_s);
        QCOMPARE(d->status->color(), u"blue"_s);
        QVERIFY(!d->run_button->isEnabled());
        QCOMPARE(s.stored_text("LAST_CSV"), std::string("keywords.csv"));
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("3"));
        QCOMPARE(s.stored_text("LAST_HTML_PROMPT"), std::string("温泉の記事を\n書いてください。"));
        QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);
        QCOMPARE(d->status->text(), completed);
        QCOMPARE(d->status->color(), u"red"_s);

        QCOMPARE(read_bytes(s.path(u"articles/articles_3.txt"_s)), article.toUtf8());
        QCOMPARE(d->start_id_entry->text(), u"4"_s);
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("4"));
        const std::vector<RecordedRequest> chats = s.chat_requests();
        QCOMPARE(chats.size(), std::size_t(1));
        // ordered_json keeps the keys in the order written, so the comparison covers key order as
        // well as values and shows an extra member too. Parsing and dumping the request first
        // removes differences in white space.
        const nlohmann::ordered_json expected = {
            {"model", "lm-model"},
            {"messages",
             {{{"role", "user"},
               {"content", "温泉の記事を\n書いてください。\n\n### Data ###\nCategory: 旅行 国内3\n"
                           "Keywords: 箱根・温泉3\nTags: 週末 癒し3"}}}},
            {"temperature", 0.7},
        };
        QCOMPARE(QString::fromStdString(nlohmann::ordered_json::parse(chats[0].body).dump()),
                 QString::fromStdString(expected.dump()));
        QCOMPARE(s.messages(),
                 (QStringList{lm_ready, folder_created(s), u"📝 ID:3 生成中... (Service: LM Studio)"_s,
                              u"✅ ID:3 保存完了: articles_3.txt"_s,
                              // The article check's finding, right after the save.
                              u"⚠️ ID:3 本文が短すぎます（13文字）"_s,
                              u"✨ ID:3 からのHTML生成が完了しました。"_s}));

        // The next click walks on to row 4; the folder exists by now.
        run_to_the_end(d);
        QCOMPARE(read_bytes(s.path(u"articles/articles_4.txt"_s)), QByteArray("<h1>四</h1>\n本文"));
        QCOMPARE(d->start_id_entry->text(), u"5"_s);
        // The first run logged six lines, so mid(6) starts with the second run. The warning counts
        // 2 characters, those of 本文, without the 四 of the heading.
        QCOMPARE(s.messages().mid(6), (QStringList{lm_ready, u"📝 ID:4 生成中... (Service: LM Studio)"_s,
                                                   u"✅ ID:4 保存完了: articles_4.txt"_s,
                                                   u"⚠️ ID:4 本文が短すぎます（2文字）"_s,
                                                   u"✨ ID:4 からのHTML生成が完了しました。"_s}));
    }

    void a_relative_table_is_not_looked_up_in_the_working_directory() {
        ContentScene s;
        QTemporaryDir elsewhere;
        // The table lies in the working directory and not in the program directory, so finding it
        // would mean that the wrong place was searched.
        write_bytes(QDir(elsewhere.path()).filePath(u"keywords.csv"_s), five_rows());
        // The working directory belongs to the whole process, so it is put back right after the
        // click and before the results are compared; a failing comparison then cannot leave it
        // changed for later tests.
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"3"_s, u"指示"_s);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        QDir::setCurrent(saved);
        QCOMPARE(d->status->text(),
                 u"⚠️ エラー：CSVファイルが未選択または存在しません。"_s);
        QCOMPARE(s.messages(), QStringList{u"❌ HTML生成エラー: CSVファイルが見つかりません: keywords.csv"_s});
    }

    // Some rows break more than one rule at once to pin down the order: the table comes before the
    // start ID, and the start ID with its place in the table before the prompt. The row with a
    // missing table, for example, also has an empty start ID and an empty prompt, but expects the
    // table's message.
    void the_checks_in_order_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<QString>("error_text");
        QTest::addColumn<QString>("log_text"); // ending in "*": a prefix
        const QString missing = u"CSVファイルが未選択または存在しません。"_s;
        const QString half_width = u"開始IDには半角数字を入力してください。"_s;
        const QString read_error = u"CSVの読み込み中にエラーが発生しました。"_s;
        QTest::newRow("no table") << QString() << u"3"_s << u"x"_s << missing
                                  << u"CSVファイルが見つかりません: "_s;
        QTest::newRow("table missing") << u" missing.csv"_s << QString() << QString() << missing
                                       << u"CSVファイルが見つかりません: missing.csv"_s;
        QTest::newRow("empty start ID") << u"keywords.csv"_s << u" "_s << QString()
                                        << u"開始IDを入力してください。"_s << u"開始IDが空欄です。"_s;
        QTest::newRow("full-width digits") << u"keywords.csv"_s << u"３"_s << u"x"_s << half_width
                                           << u"開始IDに不正な文字が含まれています: ３"_s;
        QTest::newRow("a sign") << u"keywords.csv"_s << u"+3"_s << u"x"_s << half_width
                                << u"開始IDに不正な文字が含まれています: +3"_s;
        QTest::newRow("inner blank") << u"keywords.csv"_s << u"1 2"_s << u"x"_s << half_width
                                     << u"開始IDに不正な文字が含まれています: 1 2"_s;
        QTest::newRow("ID not in the table")
            << u"keywords.csv"_s << u"9"_s << u"x"_s << u"CSV内にID:9 が見つかりません。"_s
            << u"指定された開始ID:9 はCSV内に存在しません。"_s;
        // Typed as 0009 but reported as 9: the messages name the number, without its leading
        // zeros.
        QTest::newRow("missing ID with leading zeros")
            << u"keywords.csv"_s << u"0009"_s << u"x"_s << u"CSV内にID:9 が見つかりません。"_s
            << u"指定された開始ID:9 はCSV内に存在しません。"_s;
        QTest::newRow("a missing ID before an empty prompt")
            << u"keywords.csv"_s << u"9"_s << QString() << u"CSV内にID:9 が見つかりません。"_s
            << u"指定された開始ID:9 はCSV内に存在しません。"_s;
        QTest::newRow("table is a folder")
            << u"folder.csv"_s << u"3"_s << u"x"_s << read_error << u"CSV読み込みエラー: *"_s;
        // latin1.csv, written by the test function, holds the byte E9 followed by a line feed. In
        // UTF-8 E9 opens a three-byte character, so the sequence is invalid and the table is
        // refused, although row 3 itself could be found.
        QTest::newRow("table not UTF-8") << u"latin1.csv"_s << u"3"_s << u"x"_s << read_error
                                         << u"CSV読み込みエラー: the file is not valid UTF-8 text"_s;
        QTest::newRow("empty prompt") << u"keywords.csv"_s << u"3"_s << u" \n\u3000"_s
                                      << u"プロンプトを入力してください。"_s << u"プロンプトが空欄です。"_s;
    }
    void the_checks_in_order() {
        QFETCH(QString, table);
        QFETCH(QString, start);
        QFETCH(QString, instruction);
        QFETCH(QString, error_text);
        QFETCH(QString, log_text);
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        write_bytes(s.path(u"latin1.csv"_s), "id,category\n3,caf\xe9\n");
        QVERIFY(QDir().mkdir(s.path(u"folder.csv"_s)));
        ArticleDialog* d = open_dialog(s);
        fill(d, table, start, instruction);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        // The checks run inside the click, so the outcome is compared without waiting. The button
        // stays enabled, no worker runs and the server has seen no request.
        QCOMPARE(d->status->text(), u"⚠️ エラー："_s + error_text);
        QCOMPARE(d->status->color(), u"red"_s);
        QVERIFY(d->run_button->isEnabled());
        compare_messages(s.messages(), {u"❌ HTML生成エラー: "_s + log_text});
        QVERIFY(!QFile::exists(s.path(u"config.json"_s))); // nothing stored
        QCOMPARE(workers_running(), 0);
        QVERIFY(s.server.requests().empty());
    }

    void leading_zeros_in_the_start_id() {
        ContentScene s;
        QByteArray table = bom + "id,category,keyword,tags\n";
        table += "7,旅行,箱根,週末\n";
        write_bytes(s.path(u"keywords.csv"_s), table);
        s.reply_with(article);
        ArticleDialog* d = open_dialog(s);
        // The typed 007 is stored and repeated in the closing line as written, while the table
        // lookup, the other log lines and the file name use 7. With no further row in the table,
        // the next start ID is 7 + 1 = 8.
        fill(d, s.path(u"keywords.csv"_s), u"007"_s, u"指示"_s);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("007"));
        QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);
        QCOMPARE(read_bytes(s.path(u"articles/articles_7.txt"_s)), article.toUtf8());
        QCOMPARE(d->start_id_entry->text(), u"8"_s);
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("8"));
        QCOMPARE(s.messages().mid(2), (QStringList{u"📝 ID:7 生成中... (Service: LM Studio)"_s,
                                                   u"✅ ID:7 保存完了: articles_7.txt"_s,
                                                   u"⚠️ ID:7 本文が短すぎます（13文字）"_s,
                                                   u"✨ ID:007 からのHTML生成が完了しました。"_s}));
    }

    // The dialog and the run look up the ID differently. The dialog accepts 7 for the row written
    // 07, but the run finds no row for it and ends without a request. The folder is made before
    // that lookup, so it exists and stays empty.
    void a_table_id_written_07_is_not_found_by_the_run() {
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), bom + "id,category,keyword,tags\n07,旅行,箱根,週末\n");
        ArticleDialog* d = open_dialog(s);
        fill(d, s.path(u"keywords.csv"_s), u"7"_s, u"指示"_s);
        run_to_the_end(d, failed); // the dialog's check compares numbers and lets it pass
        QCOMPARE(s.messages(), (QStringList{lm_ready, folder_created(s),
                                            u"⚠️ ID:7 はCSV内に見つかりません。"_s}));
        QVERIFY(s.chat_requests().empty());
        QVERIFY(QDir(s.path(u"articles"_s)).isEmpty());
        QCOMPARE(d->start_id_entry->text(), u"7"_s);
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("7"));
    }

    // Each row gives the server's reply and the whole log expected from it, where an entry ending
    // in an asterisk is a prefix as in compare_messages. With exe_path false the test empties LM
    // Studio's path before the dialog opens.
    void a_run_that_writes_nothing_says_it_failed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("exe_path");
        QTest::addColumn<QStringList>("messages"); // {folder} stands for the folder line
        auto content = [](const char* text) {
            return QByteArray::fromStdString(FakeLlmServer::chat_reply_body(text));
        };
        const QString generating = u"📝 ID:3 生成中... (Service: LM Studio)"_s;
        const QString no_answer = u"❌ ID:3 生成失敗: AIからの応答がありません。"_s;
        const QString folder = u"{folder}"_s;
        // A refused request says so, with the status and what the server answered.
        QTest::newRow("server error") << 500 << QByteArray("{\"error\":\"boom\"}") << true
                                      << QStringList{lm_ready, folder, generating,
                                                     u"❌ ID:3 生成失敗: HTTP 500: {\"error\":\"boom\"}"_s};
        QTest::newRow("model unknown to the server")
            << 404 << QByteArray("{\"error\":\"model 'x' not found\"}") << true
            << QStringList{lm_ready, folder, generating,
                           u"❌ ID:3 生成失敗: HTTP 404: {\"error\":\"model 'x' not found\"}"_s,
                           u"💡 LM Studio はモデル名*"_s};
        QTest::newRow("empty reply") << 200 << content("") << true
                                     << QStringList{lm_ready, folder, generating, no_answer};
        // The 25 characters removed are the opening tag with 7, the thought with 9, the closing
        // tag with 8 and one line feed. Nothing is left after that, so the run ends like one with
        // an empty reply.
        QTest::newRow("only reasoning")
            << 200 << content("<think>記事の構成を考える</think>\n") << true
            << QStringList{lm_ready, folder, generating,
                           u"⚠️ 応答の先頭から推論部分を25文字取り除きました。"_s,
                           no_answer};
        QTest::newRow("not JSON") << 200 << QByteArray("busy") << true
                                  << QStringList{lm_ready, folder, generating,
                                                 u"API接続エラー: the reply is not JSON: busy"_s, no_answer};
        // The JSON is valid but content is a number. This ends as an execution error and not as a
        // missing answer, and the value 42 is quoted.
        QTest::newRow("content not text")
            << 200 << QByteArray("{\"choices\":[{\"message\":{\"content\":42}}]}") << true
            << QStringList{lm_ready, folder, generating,
                           u"❌ ロジック実行エラー: the reply's content is not text: 42"_s};
        // The run ends before the folder is made and the article begun, so neither line is
        // expected, and the reply x must not turn into an article.
        QTest::newRow("LM Studio path missing")
            << 200 << content("x") << false
            << QStringList{u"❌ LM Studio の実行パスが正しくありません。"_s,
                           u"❌ LM Studio を起動できないか、接続が拒否されました。"_s};
    }
    void a_run_that_writes_nothing_says_it_failed() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, exe_path);
        QFETCH(QStringList, messages);
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        s.reply_with_status(status, body.toStdString());
        if (!exe_path)
            s.f.app->settings().set("LMSTUDIO_EXE_PATH", "");
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"3"_s, u"指示"_s);
        run_to_the_end(d, failed);
        // The folder path is known once the scene exists, so the data rows carry a placeholder and
        // the line is filled in here.
        messages.replaceInStrings(u"{folder}"_s, folder_created(s));
        compare_messages(s.messages(), messages);
        QVERIFY(!QFile::exists(s.path(u"articles/articles_3.txt"_s)));
        // A failed run leaves the start ID alone in the dialog and in the store, so the next click
        // tries the same row again.
        QCOMPARE(d->start_id_entry->text(), u"3"_s);
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("3"));
    }

    // Only what plainly is reasoning goes, and the log says how much; an article that only
    // mentions the tags keeps every word.
    void reasoning_is_removed_only_where_plain_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("removed"); // characters, 0 for none
        const QString mention =
            u"推論モデルの仕組み\n<p>思考の終わりは</think>で示されます。</p>\n<p>まとめ</p>"_s;
        // 26 characters go: the opening tag with 7, the thought with 7, the closing tag with 8 and
        // four line feeds, two of them behind the block. The line feed at the end of the article
        // is kept.
        QTest::newRow("a leading block")
            << u"<think>\n読者は初心者。\n</think>\n\n"_s + article + u"\n"_s << article + u"\n"_s << 26;
        // There is no opening tag here, just the closing one after two lines of thought. Their 17
        // and 7 characters, 8 for the tag and four line feeds make 36.
        QTest::newRow("reasoning ended by a lone closing tag")
            << u"ユーザーは温泉の記事を求めている。\n構成を考える。\n</think>\n\n"_s + article << article
            << 36;
        QTest::newRow("an article that mentions the closing tag") << mention << mention << 0;
        // The tag stands alone on its line, as in the row that loses 36 characters, but markup
        // comes before it. That text belongs to the article, so nothing may go.
        const QString tag_on_its_line = u"推論モデル入門\n<p>タグの例:</p>\n</think>\n<p>続き</p>"_s;
        QTest::newRow("the tag on a line of its own after markup") << tag_on_its_line << tag_on_its_line << 0;
        // Plain text followed by the tag on its own line is not enough to count as reasoning; here
        // that text is a title, and all of it must be written.
        const QString after_title = u"推論モデル入門\n</think>\n<p>本文</p>"_s;
        QTest::newRow("the tag on a line of its own after the title") << after_title << after_title << 0;
        // Nothing stands ahead of the tag that could be reasoning, and the title goes on behind it
        // on the same line, so the tag itself has to stay too.
        const QString in_title = u"</think>タグとは何か\n<p>本文</p>"_s;
        QTest::newRow("the title begins with the tag") << in_title << in_title << 0;
    }
    void reasoning_is_removed_only_where_plain() {
        QFETCH(QString, reply);
        QFETCH(QString, written);
        QFETCH(int, removed);
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        s.reply_with(reply);
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"3"_s, u"指示"_s);
        run_to_the_end(d);
        QCOMPARE(read_bytes(s.path(u"articles/articles_3.txt"_s)), written.toUtf8());
        QStringList expected{u"📝 ID:3 生成中... (Service: LM Studio)"_s};
        if (removed > 0)
            expected << u"⚠️ 応答の先頭から推論部分を%1文字取り除きました。"_s.arg(
                removed);
        expected << u"✅ ID:3 保存完了: articles_3.txt"_s;
        // The window begins after the ready and folder lines and is as long as the expected list.
        // With removed at 0 the saved line has to follow the generating line directly, so an
        // unwanted removal notice would show. Lines after the saved one are outside this
        // comparison.
        QCOMPARE(s.messages().mid(2, expected.size()), expected);
    }

    void absent_columns_are_na_and_empty_fields_empty() {
        ContentScene s;
        // Row 3 has an empty category, the table has no tags column, and row 4 has an ID and
        // nothing else. An empty field is sent empty and an absent one as N/A, whether the whole
        // column or just this row's value is missing.
        write_bytes(s.path(u"keywords.csv"_s), "id,category,keyword\n3,,箱根・温泉\n4\n");
        s.reply_with(article);
        s.reply_with(article);
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"3"_s, u"指示"_s);
        run_to_the_end(d);
        // The second click needs no new start ID: the first run moved it from 3 to 4.
        run_to_the_end(d);
        QCOMPARE(user_prompt_of(s.chat_requests().at(0)),
                 u"指示\n\n### Data ###\nCategory: \nKeywords: 箱根・温泉\nTags: N/A"_s);
        QCOMPARE(user_prompt_of(s.chat_requests().at(1)),
                 u"指示\n\n### Data ###\nCategory: N/A\nKeywords: N/A\nTags: N/A"_s);
    }

    void ollama_sends_its_article_model() {
        ContentScene s;
        const OnlyPath path(m_empty_bin.path()); // no ollama to start
        s.f.app->settings().set("AI_SERVICE_TYPE", "Ollama");
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        s.reply_with(article);
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"2"_s, u"指示"_s);
        run_to_the_end(d);
        // The request must name the article model of Ollama, not the lm-model that the LM Studio
        // runs send.
        QCOMPARE(nlohmann::json::parse(s.chat_requests().at(0).body).at("model").get<std::string>(),
                 std::string("html-model"));
        QCOMPARE(s.messages().at(1), u"📝 ID:2 生成中... (Service: Ollama)"_s);
    }

    void a_launch_failure_is_the_runs_error() {
        ContentScene s;
        const OnlyPath path(m_empty_bin.path()); // no desktop handler to open the file with
        // With nothing answering on a free port, the run has to start LM Studio itself. The path
        // set next names a file that exists but holds just the text data, so the launch fails, and
        // it does so before the articles folder is made.
        s.f.app->settings().set("LMSTUDIO_URL", "http://127.0.0.1:" + std::to_string(free_local_port()));
        s.f.app->settings().set("LMSTUDIO_EXE_PATH",
                                write_bytes(s.path(u"LM Studio.AppImage"_s), "data").toStdString());
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"3"_s, u"指示"_s);
        run_to_the_end(d, failed);
        compare_messages(s.messages(), {u"🚀 LM Studio を起動します..."_s, u"❌ ロジック実行エラー: *"_s});
        QVERIFY(!QFile::exists(s.path(u"articles"_s)));
    }

    void a_table_gone_by_the_time_the_run_reads_it() {
        ContentScene s;
        s.f.app->settings().set("LAST_CSV", "gone.csv");
        // Calls the run directly, past the dialog, whose own check would already have refused a
        // missing table in the click. This reaches the run's second check, which logs the full
        // path instead of the name typed.
        s.f.app->execute_html_gen_logic(u"3"_s, u"指示"_s);
        QTRY_COMPARE_WITH_TIMEOUT(
            s.messages(),
            (QStringList{lm_ready, u"❌ CSVファイルが見つかりません: "_s +
                                       QDir::toNativeSeparators(s.path(u"gone.csv"_s))}),
            run_wait_ms);
        QVERIFY(!QFile::exists(s.path(u"articles"_s)));
    }

    void an_article_folder_that_cannot_be_made() {
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        // A link to nowhere: the folder is missing, and nothing can be made in its place.
        QVERIFY(QFile::link(s.path(u"nowhere/articles"_s), s.path(u"articles"_s)));
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"3"_s, u"指示"_s);
        run_to_the_end(d, failed);
        compare_messages(
            s.messages(),
            {lm_ready, u"❌ フォルダ作成拒否: *"_s,
             u"💡 ツールを『管理者として実行』するか、フォルダの書き込み権限を確認してください。"_s});
        // The folder is tried before the model is asked, so no request is spent on an article that
        // could not be stored.
        QVERIFY(s.chat_requests().empty());
    }

    void an_article_file_that_cannot_be_written() {
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        QVERIFY(QDir().mkpath(s.path(u"articles/articles_3.txt"_s))); // a folder in the file's place
        s.reply_with(article);
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"3"_s, u"指示"_s);
        run_to_the_end(d, failed);
        // The articles folder exists already, so no folder line is logged, and mid(2) skips the
        // ready and the generating line.
        compare_messages(s.messages().mid(2), {u"❌ ロジック実行エラー: *"_s});
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("3"));
    }

    // The log line follows the failed write's own error: a folder that takes no new file refuses it
    // for lack of permission, also where a later look at the folder would call it writable (the
    // superuser's, below, whose overriding rights are lowered for the run's thread only).
    void an_article_file_refused_for_permission_data() {
        QTest::addColumn<bool>("read_only_file"); // else a read-only folder
        QTest::newRow("folder takes no new file") << false;
        QTest::newRow("the file to replace is read-only") << true;
    }
    void an_article_file_refused_for_permission() {
        QFETCH(bool, read_only_file);
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        const QString folder = s.path(u"articles"_s);
        QVERIFY(QDir().mkdir(folder));
        const QString file = s.path(u"articles/articles_3.txt"_s);
        if (read_only_file) {
            write_bytes(file, "<h1>前の記事</h1>");
            QFile::setPermissions(file, QFile::ReadOwner);
        } else {
            // Read and execute without write lets the folder be entered and listed but takes no
            // new file.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        }
        s.reply_with(article);
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"3"_s, u"指示"_s);
        {
            // The run's thread starts from this one and keeps what it was given at its start.
            const ObeyFilePermissions obey;
            QTest::mouseClick(d->run_button, Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);
        QCOMPARE(d->status->text(), failed);
        // Write permission is given back before the remaining checks, since files in a folder
        // without it cannot be removed afterwards.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QStringList expected{u"❌ ファイル保存拒否: "_s + QDir::toNativeSeparators(file)};
        // The notice about replacing the file comes before the refusal, as the existing file is
        // noticed before the write is tried. The file must still hold its old content after that.
        if (read_only_file)
            expected.prepend(u"⚠️ ID:3 の記事ファイルは既にあるため上書きします: "_s +
                             QDir::toNativeSeparators(file));
        QCOMPARE(s.messages().mid(2), expected);
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("3"));
        if (read_only_file)
            QCOMPARE(read_bytes(file), QByteArray("<h1>前の記事</h1>"));
        else
            QVERIFY(QDir(folder).isEmpty()); // no temporary file left behind either
    }

    void a_run_goes_on_after_its_dialog_closes() {
        ContentScene s;
        ArticleDialog* d = start_held_run(s);
        QVERIFY(d);
        QVERIFY(!QFile::exists(s.path(u"articles/articles_3.txt"_s)));
        ContentScene::close(qobject_cast<QWidget*>(d->parent()));
        QVERIFY(!s.f.app->is_wizard_open);
        // Closing the dialog must not cancel the run: its worker is still there while the reply is
        // held.
        QCOMPARE(workers_running(), 1);

        s.server.release_held_replies();
        QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 0, run_wait_ms);
        QCOMPARE(read_bytes(s.path(u"articles/articles_3.txt"_s)), article.toUtf8());
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("4"));
        // The worker may be gone before its last line has reached the log, so that line is awaited
        // separately.
        QTRY_COMPARE_WITH_TIMEOUT(s.messages().last(), u"✨ ID:3 からのHTML生成が完了しました。"_s,
                                  run_wait_ms);
        // The new dialog takes the advanced ID from the store and opens with an empty status, as
        // no run is under way any more.
        ArticleDialog* again = open_dialog(s);
        QCOMPARE(again->start_id_entry->text(), u"4"_s);
        QCOMPARE(again->status->text(), QString());
    }

    void a_second_run_for_an_article_under_way_is_refused() {
        ContentScene s;
        ArticleDialog* first = start_held_run(s);
        QVERIFY(first);
        ContentScene::close(qobject_cast<QWidget*>(first->parent()));

        // Opened again while the first run waits: the store still holds 3.
        ArticleDialog* second = open_dialog(s);
        QCOMPARE(second->start_id_entry->text(), u"3"_s);
        // 003 names the same row as the running 3, so the two have to be matched by number and not
        // by the text typed.
        second->start_id_entry->setText(u"003"_s);
        QTest::mouseClick(second->run_button, Qt::LeftButton);
        QCOMPARE(
            second->status->text(),
            u"⚠️ エラー：ID:3 の記事は生成中です。完了までお待ちください。"_s);
        QCOMPARE(second->status->color(), u"red"_s);
        QVERIFY(second->run_button->isEnabled());
        QCOMPARE(s.messages().last(), u"❌ HTML生成エラー: ID:3 の記事は既に生成中です。"_s);

        // Another row may run beside it.
        s.reply_with(u"<h1>五</h1>"_s);
        second->start_id_entry->setText(u"5"_s);
        run_to_the_end(second);
        QCOMPARE(read_bytes(s.path(u"articles/articles_5.txt"_s)), QByteArray("<h1>五</h1>"));

        // Once the first run is over, the same row may be generated again.
        QCOMPARE(workers_running(), 1);
        s.server.release_held_replies();
        QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 0, run_wait_ms);
        QVERIFY(QFile::exists(s.path(u"articles/articles_3.txt"_s)));
        s.reply_with(u"<h1>三 改</h1>"_s);
        second->start_id_entry->setText(u"3"_s);
        run_to_the_end(second);
        QCOMPARE(read_bytes(s.path(u"articles/articles_3.txt"_s)), QByteArray("<h1>三 改</h1>"));
        // Three requests were sent: row 3, row 5 and row 3 again. The refused click sent none.
        QCOMPARE(s.chat_requests().size(), std::size_t(3));
    }

    // The settings switch to Ollama while the run waits for LM Studio to start: the run still sends
    // LM Studio's model to LM Studio, as chosen when it began.

    // The article is written, then the next start ID cannot be saved: the log says what that means,
    // the status line does not call the run done, and a later run of the same row (after a restart,
    // config.json still holding the old ID) says it replaces the article.
    void a_start_id_that_cannot_be_saved_is_not_passed_over() {
        ContentScene s;
        ArticleDialog* d = start_held_run(s);
        QVERIFY(d);
        // What the click saved stays on disk; a folder in its place makes the run's save fail.
        const QString config = s.path(u"config.json"_s);
        // Kept so that it can be put back later; it holds the start ID 3 as stored by the click.
        const QByteArray saved_at_click = read_bytes(config);
        QVERIFY(QFile::remove(config));
        QVERIFY(QDir().mkdir(config));
        s.server.release_held_replies();
        QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);

        QCOMPARE(d->status->text(), failed);
        QCOMPARE(read_bytes(s.path(u"articles/articles_3.txt"_s)), article.toUtf8());
        // The dialog moves on to 4 although the store could not. The restart below brings out this
        // difference, as it goes by the file.
        QCOMPARE(d->start_id_entry->text(), u"4"_s);
        compare_messages(
            s.messages(),
            {lm_ready, folder_created(s), u"📝 ID:3 生成中... (Service: LM Studio)"_s,
             u"✅ ID:3 保存完了: articles_3.txt"_s, u"⚠️ ID:3 本文が短すぎます（13文字）"_s,
             u"❌ ロジック実行エラー: ID:3 の記事は保存しましたが、次の開始ID 4 を保存できませんでした: *"_s});

        ContentScene::close(qobject_cast<QWidget*>(d->parent()));
        QVERIFY(QDir().rmdir(config));
        write_bytes(config, saved_at_click);
        // Stands in for a restart. The saved file has to be back in place before start(), so that
        // the new window finds the start ID 3 in it. The log begins anew as well, which is why the
        // list below holds no line of the first run.
        delete s.f.window;
        s.f.start();
        s.reply_with(u"<h1>三 もう一度</h1>"_s);
        ArticleDialog* again = open_dialog(s);
        QCOMPARE(again->start_id_entry->text(), u"3"_s);
        run_to_the_end(again);
        QCOMPARE(read_bytes(s.path(u"articles/articles_3.txt"_s)), QByteArray("<h1>三 もう一度</h1>"));
        // No folder line appears because the folder exists. The warning counts 5 characters for 三
        // もう一度: when there is nothing but a heading its text is counted, without the blank.
        QCOMPARE(
            s.messages(),
            (QStringList{lm_ready, u"📝 ID:3 生成中... (Service: LM Studio)"_s,
                         u"⚠️ ID:3 の記事ファイルは既にあるため上書きします: "_s +
                             QDir::toNativeSeparators(s.path(u"articles/articles_3.txt"_s)),
                         u"✅ ID:3 保存完了: articles_3.txt"_s,
                         u"⚠️ ID:3 本文が短すぎます（5文字）"_s,
                         u"✨ ID:3 からのHTML生成が完了しました。"_s}));
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("4"));
    }

    void the_end_id_stands_beside_the_start_id() {
        ContentScene s;
        ArticleDialog* d = open_dialog(s);
        const QList<QLabel*> labels = qobject_cast<QWidget*>(d->parent())->findChildren<QLabel*>();
        const auto label = std::find_if(labels.begin(), labels.end(),
                                        [&](QLabel* l) { return l->buddy() == d->end_id_entry; });
        QVERIFY(label != labels.end());
        QCOMPARE((*label)->text(), u"終了ID（空欄=1件のみ）"_s);
        QCOMPARE(d->end_id_entry->accessibleName(), u"終了ID（空欄=1件のみ）"_s);
        QCOMPARE(d->end_id_entry->text(), QString());
        QCOMPARE(d->end_id_entry->y(), d->start_id_entry->y());
        QVERIFY((*label)->x() > d->start_id_entry->x() + d->start_id_entry->width());
        QCOMPARE(d->stop_button->text(), u"⏹ 停止"_s);
        QVERIFY(!d->stop_button->isEnabled());
        QVERIFY(d->run_button->y() < d->stop_button->y());

        d->end_id_entry->setText(u" 12 "_s);
        QTest::mouseClick(d->save_button, Qt::LeftButton);
        QCOMPARE(s.stored_text("HTML_GEN_END_ID"), std::string("12"));
        ContentScene::close(qobject_cast<QWidget*>(d->parent()));
        QCOMPARE(open_dialog(s)->end_id_entry->text(), u"12"_s);
    }

    // Text that is not plain half-width digits gives one common message, whether letters,
    // full-width digits or a fraction. An end ID that is a number is then held against the start
    // ID and the table.
    void end_id_checks_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("error_text");
        QTest::addColumn<QString>("log_text");
        const QString half_width = u"終了IDには半角数字を入力してください。"_s;
        const QString before = u"終了IDは開始ID以降のIDにしてください。"_s;
        QTest::newRow("letters") << u"2"_s << u"abc"_s << half_width
                                 << u"終了IDに不正な文字が含まれています: abc"_s;
        QTest::newRow("full-width digits")
            << u"2"_s << u"４"_s << half_width << u"終了IDに不正な文字が含まれています: ４"_s;
        QTest::newRow("a fraction") << u"2"_s << u"4.5"_s << half_width
                                    << u"終了IDに不正な文字が含まれています: 4.5"_s;
        QTest::newRow("before the start ID")
            << u"3"_s << u"2"_s << before << u"終了ID:2 が開始ID:3 より前です。"_s;
        QTest::newRow("not in the table") << u"3"_s << u"9"_s << u"CSV内に終了ID:9 が見つかりません。"_s
                                          << u"指定された終了ID:9 はCSV内に存在しません。"_s;
        // Both IDs are wrong here, the start being unknown to the table and the end no number; the
        // message about the start ID must win.
        QTest::newRow("the start ID is checked first")
            << u"9"_s << u"x"_s << u"CSV内にID:9 が見つかりません。"_s
            << u"指定された開始ID:9 はCSV内に存在しません。"_s;
    }
    void end_id_checks() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, error_text);
        QFETCH(QString, log_text);
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, start, u"指示"_s);
        d->end_id_entry->setText(end);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        QCOMPARE(d->status->text(), u"⚠️ エラー："_s + error_text);
        QCOMPARE(d->status->color(), u"red"_s);
        QCOMPARE(s.messages(), QStringList{u"❌ HTML生成エラー: "_s + log_text});
        QVERIFY(d->run_button->isEnabled());
        QVERIFY(!d->stop_button->isEnabled());
        // A refused end ID stores nothing, not even the table, start ID and prompt filled in
        // beside it.
        QVERIFY(!QFile::exists(s.path(u"config.json"_s)));
        QCOMPARE(workers_running(), 0);
        QVERIFY(s.server.requests().empty());
    }

    void a_batch_logs_each_article_as_a_single_run_does() {
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        s.reply_with(u"<h1>二</h1>"_s);
        s.reply_with(u"<h1>三</h1>"_s);
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"2"_s, u"指示"_s);
        d->end_id_entry->setText(u"3"_s);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        // For a batch the click itself enables the stop button and stores the end ID, so this is
        // checked before any waiting.
        QVERIFY(d->stop_button->isEnabled());
        QVERIFY(!d->run_button->isEnabled());
        QCOMPARE(s.stored_text("HTML_GEN_END_ID"), std::string("3"));
        QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);
        QVERIFY(!d->stop_button->isEnabled());
        // Articles of a title alone: the status line names them to look at.
        QCOMPARE(
            d->status->text(),
            u"✅ 2件中 2件を生成しました ⚠️ 確認が必要な記事: 2件（ID:2、ID:3）"_s);
        QCOMPARE(d->status->color(), u"blue"_s);
        QCOMPARE(read_bytes(s.path(u"articles/articles_2.txt"_s)), QByteArray("<h1>二</h1>"));
        QCOMPARE(read_bytes(s.path(u"articles/articles_3.txt"_s)), QByteArray("<h1>三</h1>"));
        QCOMPARE(d->start_id_entry->text(), u"4"_s);
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("4"));
        QCOMPARE(user_prompt_of(s.chat_requests().at(1)),
                 u"指示\n\n### Data ###\nCategory: 旅行 国内3\nKeywords: 箱根・温泉3\nTags: 週末 癒し3"_s);
        // The ready line comes before each article but the folder line once. Each warning counts 1
        // character, the single one of its heading, and the closing line repeats the text of the
        // status line.
        QTRY_COMPARE_WITH_TIMEOUT(
            s.messages(),
            (QStringList{
                u"🚀 ID:2 から ID:3 まで 2件の記事を連続生成します。"_s, lm_ready, folder_created(s),
                u"📝 ID:2 生成中... (Service: LM Studio)"_s, u"✅ ID:2 保存完了: articles_2.txt"_s,
                u"⚠️ ID:2 本文が短すぎます（1文字）"_s, lm_ready,
                u"📝 ID:3 生成中... (Service: LM Studio)"_s, u"✅ ID:3 保存完了: articles_3.txt"_s,
                u"⚠️ ID:3 本文が短すぎます（1文字）"_s,
                u"✨ 連続生成が完了しました: 2件中 2件を生成しました ⚠️ 確認が必要な記事: 2件（ID:2、ID:3）"_s}),
            run_wait_ms);

        // The batch ran to its end: its end ID is spent, and the next click makes one article.
        QCOMPARE(d->end_id_entry->text(), QString());
        QCOMPARE(s.stored_text("HTML_GEN_END_ID"), std::string());
        s.reply_with(u"<h1>四</h1>"_s);
        run_to_the_end(d);
        QCOMPARE(read_bytes(s.path(u"articles/articles_4.txt"_s)), QByteArray("<h1>四</h1>"));
        QCOMPARE(d->start_id_entry->text(), u"5"_s);
        ContentScene::close(qobject_cast<QWidget*>(d->parent()));
        QCOMPARE(open_dialog(s)->end_id_entry->text(), QString());
    }

    // The stop, pressed while article 3 waits for the model, ends the batch after article 3 and
    // never in the middle of it; the next click goes on from there. From the dialog that started
    // the batch, or from one opened again while it ran.
    void stopping_a_batch_at_an_article_boundary_data() {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("the dialog that started it") << false;
        QTest::newRow("a dialog opened again") << true;
    }
    void stopping_a_batch_at_an_article_boundary() {
        QFETCH(bool, reopen);
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), numbered_table(12));
        const auto gate = std::make_shared<Gate>();
        s.server.set_chat_responder([gate](const RecordedRequest& request) {
            const QString keyword = keyword_in(request);
            ScriptedReply reply;
            reply.body = FakeLlmServer::chat_reply_body(article_for(keyword).toStdString());
            // Row 3 is held the first time it is asked for, which freezes the batch with two
            // articles written and the third pending. The shared pointer keeps the gate alive
            // inside the responder.
            if (keyword == u"箱根3"_s && !gate->reached())
                reply.gate = gate;
            return reply;
        });
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"1"_s, u"指示"_s);
        d->end_id_entry->setText(u"12"_s);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(gate->reached(), run_wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(d->status->text(), u"📝 3 / 12 件目を生成中..."_s, run_wait_ms);
        if (reopen) {
            // The new dialog has to take over the view of the running batch: its progress line,
            // its count of seconds and a stop button that works.
            ContentScene::close(qobject_cast<QWidget*>(d->parent()));
            d = open_dialog(s);
            QCOMPARE(d->status->text(), u"📝 3 / 12 件目を生成中..."_s);
        }
        // Either dialog counts the seconds article 3 has waited for the model.
        const QPointer<ProgressTicker> ticker = d->status->findChild<ProgressTicker*>();
        QVERIFY(ticker);
        // The scene's clock is moved by hand. It is set forward after the ticker has begun, so the
        // wait shown is exactly the 37 seconds added, and calling tick() updates the line without
        // waiting for the timer.
        QTRY_VERIFY(ticker->is_ticking());
        s.f.clock.set_now(s.f.clock.now() + std::chrono::seconds(37));
        ticker->tick();
        QCOMPARE(d->status->text(), u"⏳ LM Studio の応答を待っています... 37秒"_s);
        QVERIFY(d->stop_button->isEnabled());
        QVERIFY(!d->run_button->isEnabled());
        QTest::mouseClick(d->stop_button, Qt::LeftButton);
        QVERIFY(!d->stop_button->isEnabled());
        QCOMPARE(
            s.messages().last(),
            u"⏹ 停止を受け付けました。生成中の記事が終わりしだい停止します。"_s);
        gate->open();

        QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);
        // The files and stored values are looked at after the worker has gone, so nothing more can
        // be written while they are compared.
        QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 0, run_wait_ms);
        for (int id = 1; id <= 3; ++id)
            QCOMPARE(read_bytes(s.path(u"articles/articles_%1.txt"_s.arg(id))),
                     article_for(u"箱根%1"_s.arg(id)).toUtf8());
        QVERIFY(!QFile::exists(s.path(u"articles/articles_4.txt"_s)));
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), std::string("4"));
        QCOMPARE(d->start_id_entry->text(), u"4"_s);
        QCOMPARE(d->status->text(), u"⏹ 停止しました: 12件中 3件を生成しました"_s);
        QCOMPARE(d->status->color(), u"red"_s);
        QVERIFY(!d->stop_button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(
            s.messages().last(),
            u"⏹ 連続生成を停止しました: 12件中 3件を生成しました。次回は ID:4 から再開します。"_s,
            run_wait_ms);
        QCOMPARE(s.chat_requests().size(), std::size_t(3));
        // A stopped batch keeps its end ID, unlike one that ran to its end. The next click
        // therefore takes up the rest, rows 4 to 12, and reports 9 of 9.
        QCOMPARE(d->end_id_entry->text(), u"12"_s);
        QCOMPARE(s.stored_text("HTML_GEN_END_ID"), std::string("12"));

        // The next click resumes at 4 and runs to the end ID.
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);
        QCOMPARE(d->status->text(), u"✅ 9件中 9件を生成しました"_s);
        for (int id = 4; id <= 12; ++id)
            QCOMPARE(read_bytes(s.path(u"articles/articles_%1.txt"_s.arg(id))),
                     article_for(u"箱根%1"_s.arg(id)).toUtf8());
        // Behind the last row of the table there is no next row to name, so the start ID becomes
        // 12 + 1 = 13.
        QCOMPARE(d->start_id_entry->text(), u"13"_s);
    }

    // A batch stopped during an article resumes at the next row of the table, whatever its number;
    // one that ran to its end leaves the next row to a single run.
    void a_batch_resumes_at_the_next_row_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("stop_during"); // 0: no stop
        QTest::addColumn<QString>("resume");
        QTest::addColumn<QString>("tally");       // of the first click
        QTest::addColumn<QString>("next_status"); // of the next click
        QTest::addColumn<QList<int>>("written");  // by both clicks
        // Stopped during 3, the batch has made three of its five rows. It resumes at 5, as there
        // is no row 4, and the second click makes 5 and 6.
        QTest::newRow("a gap in the IDs")
            << QList<int>{1, 2, 3, 5, 6} << u"6"_s << 3 << u"5"_s << u"5件中 3件を生成しました"_s
            << u"✅ 2件中 2件を生成しました"_s << QList<int>{1, 2, 3, 5, 6};
        // The batch follows the table, so from 1 to 3 it covers 1, 2, 10 and 3, four rows. Stopped
        // during 10 it resumes at 3, where counting on would give 11. The second click still has
        // the end ID 3 and is a batch of one; row 4 stays unwritten.
        QTest::newRow("rows out of number order")
            << QList<int>{1, 2, 10, 3, 4} << u"3"_s << 10 << u"3"_s << u"4件中 3件を生成しました"_s
            << u"✅ 1件中 1件を生成しました"_s << QList<int>{1, 2, 10, 3};
        // Without a stop the end ID is cleared, so the second click is a single run for row 5 with
        // the plain completion text, and row 6 stays unwritten.
        QTest::newRow("run to its end before a gap")
            << QList<int>{1, 2, 3, 5, 6} << u"3"_s << 0 << u"5"_s << u"3件中 3件を生成しました"_s << completed
            << QList<int>{1, 2, 3, 5};
    }
    void a_batch_resumes_at_the_next_row() {
        QFETCH(QList<int>, rows);
        QFETCH(QString, end);
        QFETCH(int, stop_during);
        QFETCH(QString, resume);
        QFETCH(QString, tally);
        QFETCH(QString, next_status);
        QFETCH(QList<int>, written);
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), table_of(rows));
        const auto gate = std::make_shared<Gate>();
        // For stop_during 0 this names 箱根0, a keyword no row has, so nothing is held and the batch
        // runs through.
        hold_row_at(s, u"箱根%1"_s.arg(stop_during), gate);
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"1"_s, u"指示"_s);
        d->end_id_entry->setText(end);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        if (stop_during != 0) {
            QTRY_VERIFY_WITH_TIMEOUT(gate->reached(), run_wait_ms);
            // The stop is clicked while the reply is held, and the gate is opened afterwards; the
            // other order could let the batch pass on to the next row first.
            QTest::mouseClick(d->stop_button, Qt::LeftButton);
            gate->open();
        }
        QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);
        QCOMPARE(d->start_id_entry->text(), resume);
        QCOMPARE(s.stored_text("HTML_GEN_NEXT_ID"), resume.toStdString());
        if (stop_during != 0)
            QTRY_COMPARE_WITH_TIMEOUT(
                s.messages().last(),
                u"⏹ 連続生成を停止しました: %1。次回は ID:%2 から再開します。"_s.arg(
                    tally, resume),
                run_wait_ms);
        else
            QCOMPARE(d->status->text(), u"✅ "_s + tally);

        QTest::mouseClick(d->run_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);
        QCOMPARE(d->status->text(), next_status);
        // Walks all rows of the table and not just the written ones, so that an article too many
        // is noticed as well.
        for (int id : rows) {
            const QString file = s.path(u"articles/articles_%1.txt"_s.arg(id));
            if (written.contains(id))
                QCOMPARE(read_bytes(file), article_for(u"箱根%1"_s.arg(id)).toUtf8());
            else
                QVERIFY2(!QFile::exists(file), qPrintable(file));
        }
    }

    // The table and the model are saved anew while article 2 of 3 waits for the model: article 3
    // still comes from the table and the model the batch began with.
    void a_batch_keeps_the_settings_it_began_with() {
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), numbered_table(3));
        // Has the same IDs as the first table but other keywords, so a request made from the wrong
        // table would show 高尾 in place of 箱根.
        QByteArray other = bom + "id,category,keyword,tags\n";
        for (int id = 1; id <= 3; ++id)
            other += QStringLiteral("%1,山,高尾%1,登山\n").arg(id).toUtf8();
        write_bytes(s.path(u"other.csv"_s), other);
        const auto gate = std::make_shared<Gate>();
        hold_row_at(s, u"箱根2"_s, gate);
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"1"_s, u"指示"_s);
        d->end_id_entry->setText(u"3"_s);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        // The changes below wait for this moment: article 2 has already been requested, which
        // leaves article 3 as the one that could pick up new values.
        QTRY_VERIFY_WITH_TIMEOUT(gate->reached(), run_wait_ms);

        d->table_field->entry()->setText(u"other.csv"_s);
        QTest::mouseClick(d->save_button, Qt::LeftButton);
        QCOMPARE(s.stored_text("LAST_CSV"), std::string("other.csv"));
        SettingsStore& settings = s.f.app->settings();
        settings.set("LMSTUDIO_MODEL", "other-model"); // as the settings dialog saves it
        QVERIFY(!settings.save_config_to_file());
        gate->open();
        QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);

        QCOMPARE(d->status->text(), u"✅ 3件中 3件を生成しました"_s);
        const std::vector<RecordedRequest> chats = s.chat_requests();
        QCOMPARE(chats.size(), std::size_t(3));
        // The requests are kept in the order received, so index id - 1 belongs to row id. All
        // three must name lm-model, though other-model is stored by now.
        for (int id = 1; id <= 3; ++id) {
            QCOMPARE(keyword_in(chats[std::size_t(id - 1)]), u"箱根%1"_s.arg(id));
            QCOMPARE(nlohmann::json::parse(chats[std::size_t(id - 1)].body).at("model").get<std::string>(),
                     std::string("lm-model"));
            QCOMPARE(read_bytes(s.path(u"articles/articles_%1.txt"_s.arg(id))),
                     article_for(u"箱根%1"_s.arg(id)).toUtf8());
        }
    }

    // The system gives no thread for the run: one line says so, the dialog is as before the click,
    // and the next click runs.
    void a_run_whose_thread_cannot_start_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("next_status");
        QTest::newRow("one article") << QString() << completed;
        QTest::newRow("a batch") << u"3"_s << u"✅ 2件中 2件を生成しました"_s;
    }
    void a_run_whose_thread_cannot_start() {
        QFETCH(QString, end);
        QFETCH(QString, next_status);
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), numbered_table(3));
        // No row has an empty keyword, so this just makes the server answer each request with the
        // article of its row, without a hold.
        hold_row_at(s, QString(), std::make_shared<Gate>());
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"2"_s, u"指示"_s);
        d->end_id_entry->setText(end);
        // Refuses a single worker start; the click after the dialog is opened again gets its
        // thread.
        refuse_worker_starts(1);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        QCOMPARE(d->status->text(),
                 u"⚠️ エラーが発生しました。ログを確認してください。"_s);
        QCOMPARE(d->status->color(), u"red"_s);
        QVERIFY(d->run_button->isEnabled());
        QVERIFY(!d->stop_button->isEnabled());
        compare_messages(s.messages(), {u"❌ 実行を開始できませんでした: *"_s});
        QCOMPARE(workers_running(), 0);
        // The main window's label must be empty once more, so that the refused start does not show
        // as a run.
        QTRY_COMPARE(s.f.window->runs_label->text(), QString());

        // No claim and no batch is left behind: a dialog opened again may run.
        ContentScene::close(qobject_cast<QWidget*>(d->parent()));
        d = open_dialog(s);
        QVERIFY(d->run_button->isEnabled());
        QVERIFY(!d->stop_button->isEnabled());
        QCOMPARE(d->status->text(), QString());
        // Just the prompt is typed again. Start and end ID are those the reopened dialog shows by
        // itself, and the batch row's expected 2 articles, for rows 2 and 3, depend on them.
        d->prompt_text->setPlainText(u"指示"_s);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);
        QCOMPARE(d->status->text(), next_status);
        QCOMPARE(read_bytes(s.path(u"articles/articles_2.txt"_s)), article_for(u"箱根2"_s).toUtf8());
    }

    // How a failed save is reported is checked for every dialog alike (tst_failed_settings_save).
    void a_run_refused_by_a_failing_save_holds_no_claim() {
        ContentScene s;
        write_bytes(s.path(u"keywords.csv"_s), five_rows());
        // A folder with the name of the settings file makes the save fail. The table, start ID and
        // prompt filled in are all valid, so it is the save that stops the run before a worker
        // starts.
        QVERIFY(QDir().mkdir(s.path(u"config.json"_s)));
        ArticleDialog* d = open_dialog(s);
        fill(d, u"keywords.csv"_s, u"3"_s, u"指示"_s);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        QCOMPARE(d->status->text(), u"❌ 設定の保存に失敗しました"_s);
        QCOMPARE(workers_running(), 0);

        // The refused run holds no claim on the row.
        QVERIFY(QDir().rmdir(s.path(u"config.json"_s)));
        s.reply_with(article);
        // Had the refused click kept its claim on row 3, this click would be turned away because
        // the article is already under way.
        run_to_the_end(d);
        QCOMPARE(read_bytes(s.path(u"articles/articles_3.txt"_s)), article.toUtf8());
    }
};

QTEST_MAIN(TestArticleDialog)
#include "tst_article_dialog.moc"
