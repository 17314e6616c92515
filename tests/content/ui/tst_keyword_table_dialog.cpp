/*
 * Drives the keyword table dialog as a user would, with typed text and mouse clicks, against a
 * fake chat server, and checks what comes out at the other end. Each test builds its own
 * ContentScene, queues the replies the server will give, opens the dialog, fills it and starts a
 * run. A run saves the settings, asks the model, turns the reply into numbered rows and writes
 * keywords.csv on a worker, so tests wait for the run button or for the worker count before they
 * read results. Settings and queued replies have to be in place before the step that reads them.
 */
#include "dialog_scene.h"

#include "content/keyword_table_generator.h"
#include "content/ui/keyword_table_dialog.h"
#include "content/ui/text_spin_box.h"
#include "fakes/faulty_proxy.h"
#include "shell/status_line.h"
#include "support/outside_programs.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The three bytes of a UTF-8 byte-order mark. A table that a run creates starts with bom + header,
// so nearly all expected file contents are built from these two constants.
const QByteArray bom("\xEF\xBB\xBF");
const QByteArray header("id,category,keyword,tags\n");

// The first three texts are lines of the log, compared in order through s.messages(). The two
// after them, completed and failed, are shown in the dialog's own status line once a run is over.
const QString sending = u"🚀 LM Studio にリクエストを送信..."_s;
const QString lm_ready = u"✅ LM Studio は既に準備完了しています。"_s;
const QString extraction_failed =
    u"⚠️ データの抽出に失敗。もう一度試してください。"_s;
const QString completed = u"✅ CSV作成が完了しました"_s;
const QString failed = u"❌ CSV作成に失敗しました。ログを確認してください。"_s;

// Two usable lines inside a code fence, after a header; the model numbers them its own way.
const QString two_row_reply =
    u"```csv\nid,category,keyword,tags\n7,温泉 宿,箱根・草津,癒し\n8,山,高尾,登山 ハイキング\n```"_s;

// The rows two_row_reply gives with topic 旅, required category 国内, required tag 週末 and two
// words of each kind per row.
QByteArray two_rows(int first) {
    // Row one keeps 温泉 and drops 宿, because the required 国内 already takes one of the two category
    // places. Row two has the single keyword 高尾, so the topic 旅 fills the second place, and ハイキング
    // falls away behind 週末 and 登山. The model's own IDs 7 and 8 are replaced: two_rows(13) gives 13
    // and 14.
    return QStringLiteral("%1,国内 温泉,箱根・草津,週末 癒し\n%2,国内 山,高尾・旅,週末 登山\n")
        .arg(first)
        .arg(first + 1)
        .toUtf8();
}

// Puts the whole text into a field at once, replacing what was there. Setting it from code skips
// the checks that key presses would meet, which lets tests enter texts such as "abc" or an
// out-of-range "9". A failure here returns from this helper only, though the test is still marked
// as failed.
void type_into(QWidget* field, const QString& text) {
    // A spin box is swapped for the line edit inside it and then handled by the next branch, so
    // this check has to come first.
    if (auto* spin = qobject_cast<TextSpinBox*>(field))
        field = spin->findChild<QLineEdit*>();
    if (auto* entry = qobject_cast<QLineEdit*>(field))
        entry->setText(text);
    else if (auto* area = qobject_cast<QPlainTextEdit*>(field))
        area->setPlainText(text);
    else
        QFAIL("not a text field");
}

// One notch of the mouse wheel over the widget: up for a positive `notches`, down for a negative.
void turn_wheel(QWidget* widget, int notches) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    // Qt counts wheel turns in eighths of a degree, and a usual mouse notch is 15 degrees, hence
    // 120 per notch. The pixel delta stays empty, as with a plain mouse wheel.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so a caller can compare the value on the
    // very next line.
    QApplication::sendEvent(widget, &event);
}

// Opens the dialog through the application, as the main window would, and finds it among the
// window's children. Returns null if the dialog's window is not exposed in time. The widgets take
// their first values from the settings, so a test that needs special ones sets them before this
// call.
KeywordTableDialog* open_dialog(ContentScene& s) {
    s.f.app->open_csv_wizard();
    auto* dialog = s.f.window->findChild<KeywordTableDialog*>();
    if (dialog && !QTest::qWaitForWindowExposed(qobject_cast<QWidget*>(dialog->parent()), run_wait_ms))
        return nullptr;
    return dialog;
}

// A click on the radio button's indicator.
void choose(QRadioButton* radio) {
    // The point lies 8 pixels from the left edge at half height. A click at the widget's centre
    // could land on empty space beside the text when the button is stretched wide, and would then
    // do nothing.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
    QVERIFY(radio->isChecked());
}

// The fields of a travel run: topic 旅, required category 国内, required tag 週末, 2 per row.
void fill_travel(KeywordTableDialog* d, const QString& count = u"5"_s) {
    // Everything that shapes the expected rows is set here, so that two_rows() holds whatever the
    // settings' defaults are. Tests that need another topic or number overwrite single fields
    // afterwards.
    type_into(d->prompt_text, u"旅"_s);
    type_into(d->required_categories_entry, u"国内"_s);
    type_into(d->required_tags_entry, u"週末"_s);
    type_into(d->gen_count_entry, count);
    type_into(d->categories_spin, u"2"_s);
    type_into(d->keywords_spin, u"2"_s);
    type_into(d->tags_spin, u"2"_s);
}

// Clicks the run button and waits until the run has handed its button back with `status`.
void run_to_the_end(KeywordTableDialog* d, const QString& status = completed) {
    QTest::mouseClick(d->run_button, Qt::LeftButton);
    // The wait keeps the event loop turning, which lets the worker's result reach the dialog. It
    // relies on the click having disabled the button before mouseClick returns; otherwise the
    // condition would hold at once and the old status would be read.
    QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);
    QCOMPARE(d->status->text(), status);
    // The closing status is red for a completed run as well as for a failed one, so the colour
    // alone doesn't tell the outcome.
    QCOMPARE(d->status->color(), u"red"_s);
}

// Element 0 of the messages is the system text and element 1 the user's. at() throws when a part
// is missing, so a request of another shape ends the test instead of giving an empty prompt.
QString user_prompt_of(const RecordedRequest& request) {
    return QString::fromStdString(nlohmann::json::parse(request.body).at("messages").at(1).at("content"));
}

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A slot whose name ends
// in _data fills the table for the slot of the same name, which then runs once per row.
// m_empty_bin stays empty and serves as a PATH on which no program can be found.
class TestKeywordTableDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_empty_bin;

private Q_SLOTS:
    // Qt Test calls this after every test and every data row. Waiting for zero workers keeps a
    // late run from reaching into the next test, where its worker would be counted too.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 0, run_wait_ms); }

    void the_dialog_as_laid_out() {
        ContentScene s;
        // Both values show that stored text is displayed as it stands: 7 is not pulled back to the
        // limit of 3, and the full-width ４ is not turned into an ASCII digit. The tag count is
        // left unset and shows its default of 3.
        s.f.app->settings().set("CAT_NUM_PER_LINE", "7"); // outside the spin box's range
        s.f.app->settings().set("KW_NUM_PER_LINE", "４");
        KeywordTableDialog* d = open_dialog(s);
        QVERIFY(d);
        auto* window = qobject_cast<QWidget*>(d->parent());
        QCOMPARE(window->windowTitle(), u"CSV生成"_s);
        // Sizes and positions are only final once the window is on screen, and the checks further
        // down compare them.
        QVERIFY(QTest::qWaitForWindowExposed(window, run_wait_ms));

        QCOMPARE(d->prompt_text->toPlainText(), u"ここに記事のテーマを入力してください"_s);
        QCOMPARE(d->required_categories_entry->text(), u"カテゴリ1, カテゴリ2"_s);
        QCOMPARE(d->required_tags_entry->text(), u"タグ1, タグ2"_s);
        QCOMPARE(d->gen_count_entry->text(), u"5"_s);
        QCOMPARE(d->categories_spin->text_value(), u"7"_s);
        QCOMPARE(d->keywords_spin->text_value(), u"４"_s);
        QCOMPARE(d->tags_spin->text_value(), u"3"_s);
        QVERIFY(d->append_radio->isChecked());
        QVERIFY(!d->overwrite_radio->isChecked());
        QCOMPARE(d->status->text(), QString());

        // Every field is named after its label, and the labels stand in order above or beside it.
        const QList<QPair<QWidget*, QString>> fields = {
            {d->prompt_text, u"生成プロンプト:"_s},
            {d->required_categories_entry, u"必須カテゴリ (カンマ区切り / 最大3つ):"_s},
            {d->required_tags_entry, u"必須タグ (カンマ区切り / 最大3つ):"_s},
            {d->gen_count_entry, u"生成する行数:"_s},
            {d->categories_spin, u"1行あたりのカテゴリ数 (1-3 ※必須含む):"_s},
            {d->keywords_spin, u"1行あたりのキーワード数 (1-5):"_s},
            {d->tags_spin, u"1行あたりのタグ数 (1-3 ※必須含む):"_s},
        };
        QList<QLabel*> labels = window->findChildren<QLabel*>();
        int last_y = -1;
        for (const auto& [field, text] : fields) {
            QCOMPARE(field->accessibleName(), text);
            // The label is looked up by its buddy, the widget it gives the focus to, so a label
            // with the right text but tied to another field would not pass.
            const auto label =
                std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == field; });
            QVERIFY(label != labels.end());
            QCOMPARE((*label)->text(), text);
            // Positions are mapped to the window because some fields sit inside the frame, where
            // their own y would count from the frame's top. Each field has to start strictly below
            // the one before it.
            const int y = field->mapTo(window, QPoint(0, 0)).y();
            QVERIFY(y > last_y);
            last_y = y;
        }
        const int line = d->prompt_text->fontMetrics().lineSpacing();
        // Six lines of text have to fit. The upper bound leaves room for margins and borders,
        // which differ between styles, but not for a box that grows with the window.
        QVERIFY(d->prompt_text->height() >= 6 * line && d->prompt_text->height() < 7 * line + 20);
        QCOMPARE(d->limits_frame->title(), u"詳細設定（数制限）"_s);
        for (QWidget* in_frame :
             {static_cast<QWidget*>(d->gen_count_entry), static_cast<QWidget*>(d->tags_spin)})
            QVERIFY(d->limits_frame->isAncestorOf(in_frame));
        QCOMPARE(d->overwrite_radio->text(), u"新規に作成(既存ファイルを上書き)"_s);
        QCOMPARE(d->append_radio->text(), u"追記(ID継続 / ファイルがない場合は新規作成)"_s);
        QCOMPARE(d->save_button->text(), u"💾 設定を保存"_s);
        QCOMPARE(d->run_button->text(), u"🚀 CSV作成"_s);
        QVERIFY(d->run_button->styleSheet().contains(u"#0078D4"_s));
        QVERIFY(d->run_button->styleSheet().contains(u"color: white"_s));
        QVERIFY(d->run_button->height() >= 2 * d->run_button->fontMetrics().lineSpacing());
        // Equal widths are compared rather than a number of pixels, so the check holds for any
        // window size and font.
        QCOMPARE(d->run_button->width(), d->save_button->width()); // both full width
        QVERIFY(d->overwrite_radio->y() < d->append_radio->y());
        QVERIFY(d->append_radio->y() < d->status->y());
        QVERIFY(d->status->y() < d->save_button->y());
        QVERIFY(d->save_button->y() < d->run_button->y());
        // The count entry and the first spin box are narrow, the others wider.
        QVERIFY(d->gen_count_entry->width() < d->keywords_spin->width());
        QVERIFY(d->categories_spin->width() < d->keywords_spin->width());
    }

    void spin_boxes_keep_typed_text_and_ignore_the_wheel() {
        ContentScene s;
        KeywordTableDialog* d = open_dialog(s);
        // From the middle of each range, where the wheel could move a value either way.
        type_into(d->categories_spin, u"2"_s);
        type_into(d->keywords_spin, u"3"_s);
        type_into(d->tags_spin, u"2"_s);
        // The control: a spin box of the same kind beside them, without the guard, moves with the wheel.
        auto* unguarded = new TextSpinBox(1, 5, d->limits_frame);
        // From 3 in a range of 1 to 5, one notch up gives 4 and one down gives 3 again. This
        // proves that the made-up wheel event really moves a spin box; without it, the loop below
        // would pass even if the events never arrived.
        unguarded->set_text_value(u"3"_s);
        unguarded->show();
        turn_wheel(unguarded, 1);
        QCOMPARE(unguarded->text_value(), u"4"_s);
        turn_wheel(unguarded, -1);
        QCOMPARE(unguarded->text_value(), u"3"_s);
        // Both directions are tried on each box, since a value at the edge of its range would
        // stand still one way even without a guard.
        for (TextSpinBox* spin : {d->categories_spin, d->keywords_spin, d->tags_spin}) {
            const QString before = spin->text_value();
            for (const int notches : {1, -1}) {
                turn_wheel(spin, notches);
                QCOMPARE(spin->text_value(), before);
            }
        }
        // 7 is outside the range of 1 to 3 and is accepted when set as text. A step up from there
        // lands on the upper limit 3, and five steps down from 3 would give -2, which is held at
        // 1.
        d->categories_spin->set_text_value(u"7"_s);
        // The arrows keep to the range; typed text is taken as typed, also on leaving the field.
        d->categories_spin->stepBy(1);
        QCOMPARE(d->categories_spin->text_value(), u"3"_s);
        d->categories_spin->stepBy(-5);
        QCOMPARE(d->categories_spin->text_value(), u"1"_s);
        auto* window = qobject_cast<QWidget*>(d->parent());
        window->activateWindow();
        // A widget only gets the keyboard focus in an active window. Without this wait the focus
        // changes below might not happen, and leaving the field would not be tested at all.
        QVERIFY(QTest::qWaitForWindowActive(window, run_wait_ms));
        d->keywords_spin->setFocus();
        type_into(d->keywords_spin, u"9"_s);
        d->gen_count_entry->setFocus();
        // Confirms that the focus has left the keyword box. That is the moment at which a usual
        // spin box corrects its text, and the 9 has to survive it although the range ends at 5.
        QVERIFY(d->gen_count_entry->hasFocus());
        QCOMPARE(d->keywords_spin->text_value(), u"9"_s);
        // Text that is no number has no value to step from. One step up makes it 1, the bottom of
        // the range, so the arrows always lead back to a usable value.
        type_into(d->tags_spin, u"abc"_s);
        d->tags_spin->stepBy(1);
        QCOMPARE(d->tags_spin->text_value(), u"1"_s);
    }

    void save_stores_the_trimmed_fields() {
        ContentScene s;
        KeywordTableDialog* d = open_dialog(s);
        // Trimming takes line breaks and the ideographic space U+3000 off both ends, while the
        // line break between the two words stays, because a topic may run over several lines.
        type_into(d->prompt_text, u"\n  猫の\n飼い方\u3000 \n"_s);
        type_into(d->required_categories_entry, u" ペット, 猫 "_s);
        type_into(d->required_tags_entry, u"\t初心者"_s);
        // The numbers are stored as trimmed text and not checked on saving: full-width digits stay
        // full-width, 9 stays although the box ends at 3, and an emptied field is stored as empty
        // text. Whether the row count is usable is only decided when a run starts.
        type_into(d->gen_count_entry, u" １０ "_s);
        type_into(d->categories_spin, u"9 "_s);
        type_into(d->keywords_spin, u"4"_s);
        type_into(d->tags_spin, QString());
        QTest::mouseClick(d->save_button, Qt::LeftButton);
        QCOMPARE(d->status->text(), u"✅ 設定を保存しました"_s);
        QCOMPARE(d->status->color(), u"blue"_s);
        QCOMPARE(s.stored_text("LAST_PROMPT"), std::string("猫の\n飼い方"));
        QCOMPARE(s.stored_text("LAST_CAT_REQ"), std::string("ペット, 猫"));
        QCOMPARE(s.stored_text("LAST_TAG"), std::string("初心者"));
        QCOMPARE(s.stored_text("GEN_COUNT"), std::string("１０"));
        QCOMPARE(s.stored_text("CAT_NUM_PER_LINE"), std::string("9"));
        QCOMPARE(s.stored_text("KW_NUM_PER_LINE"), std::string("4"));
        QCOMPARE(s.stored_text("TAG_NUM_PER_LINE"), std::string());
        QVERIFY(s.messages().isEmpty());
        // Saving is purely local: it adds no line to the log and sends nothing to the server.
        QVERIFY(s.server.requests().empty());
    }

    void an_empty_prompt_is_refused() {
        ContentScene s;
        KeywordTableDialog* d = open_dialog(s);
        // Fills in every field properly first, so that the blank prompt set next is the only
        // reason for the refusal.
        fill_travel(d);
        type_into(d->prompt_text, u" \n\u3000"_s);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        QCOMPARE(d->status->text(), u"⚠️ プロンプトが空です"_s);
        QCOMPARE(d->status->color(), u"red"_s);
        QVERIFY(d->run_button->isEnabled());
        // A run saves the settings as one of its first steps. The absent file shows that the
        // prompt is checked before that, so a refused click can't overwrite a stored prompt with
        // blank text.
        QVERIFY(!QFile::exists(s.path(u"config.json"_s))); // nothing stored
        QCOMPARE(workers_running(), 0);
        QVERIFY(s.messages().isEmpty());
        QVERIFY(s.server.requests().empty());
    }

    void the_request_for_an_append_run_at_13() {
        ContentScene s;
        // Twelve rows with IDs 1 to 12 make 13 the next number, both in the prompt and in the
        // written row, although the reply below numbers its row 1.
        QByteArray table = bom + header;
        for (int id = 1; id <= 12; ++id)
            table += QByteArray::number(id) + ",a,b,c\n";
        write_bytes(s.path(u"keywords.csv"_s), table);
        s.reply_with(u"1,ペット,猫・餌・トイレ・爪とぎ・病院,初心者"_s);
        KeywordTableDialog* d = open_dialog(s);
        type_into(d->prompt_text, u"猫の飼い方"_s);
        type_into(d->required_categories_entry, u"ペット, 猫"_s);
        type_into(d->required_tags_entry, u"初心者, 猫"_s);
        type_into(d->gen_count_entry, u"5"_s);
        type_into(d->categories_spin, u"2"_s);
        type_into(d->keywords_spin, u"5"_s);
        type_into(d->tags_spin, u"3"_s);
        run_to_the_end(d);

        const std::vector<RecordedRequest> chats = s.chat_requests();
        // One click makes exactly one chat request, even though the reply holds fewer rows than
        // were asked for.
        QCOMPARE(chats.size(), std::size_t(1));
        const nlohmann::ordered_json expected = {
            {"model", "lm-model"},
            {"messages",
             {{{"role", "system"},
               {"content", "あなたは正確なCSV生成器です。ユーザーが指定した必須キーワード（カテゴリ・タグ）を"
                           "必ず各行の先頭に含めてください。"}},
              {{"role", "user"},
               {"content",
                "Task: Generate exactly 5 lines of CSV data in Japanese.\n"
                "Topic: 猫の飼い方\n"
                "Mandatory Categories: ペット, 猫\n"
                "Mandatory Tags: 初心者, 猫\n"
                "Start ID: 13\n"
                "\n"
                "### CSV STRUCTURE RULES ###\n"
                "1. ID: Serial number starting from 13.\n"
                "2. Category: Exactly 2 words. Always include 'ペット, 猫'.\n"
                "3. Keyword: Exactly 5 words related to 猫の飼い方, separated by '・'.\n"
                "4. Tags: Exactly 3 words. Always include '初心者, 猫'.\n"
                "\n"
                "### FORMAT EXAMPLE ###\n"
                "101,カテゴリ1 カテゴリ2,キーワード1・キーワード2・キーワード3,タグ1 タグ2\n"
                "\n"
                "### CONSTRAINT ###\n"
                "Return ONLY raw CSV lines. No introductory text, no markdown. Answer in Japanese."}}}},
            {"temperature", 0.7},
        };
        // The body is parsed and dumped again, so its spacing doesn't matter, but ordered_json
        // keeps the keys in the order sent and that order is compared too. Strings are compared so
        // that a failure prints both texts.
        QCOMPARE(QString::fromStdString(nlohmann::ordered_json::parse(chats[0].body).dump()),
                 QString::fromStdString(expected.dump()));
        QCOMPARE(chats[0].header("Content-Type"), std::string("application/json"));
        // Each required word appears once: ペット comes from both the field and the reply but is
        // written a single time. The tags start with 初心者 and 猫, the reply's 初心者 adds nothing new,
        // and the topic fills the third place.
        QCOMPARE(read_bytes(s.path(u"keywords.csv"_s)),
                 table + "13,ペット 猫,猫・餌・トイレ・爪とぎ・病院,初心者 猫 猫の飼い方\n");
        // The log counts the rows actually written, 1 here, and not the 5 that were asked for.
        QCOMPARE(s.messages(), (QStringList{sending, lm_ready, u"✅ 1件保存しました。"_s}));
        // The run saved the settings it was started with.
        QCOMPARE(s.stored_text("LAST_PROMPT"), std::string("猫の飼い方"));
        QCOMPARE(s.stored_text("KW_NUM_PER_LINE"), std::string("5"));
    }

    void files_byte_for_byte_data() {
        // Each row gives the table before the run, the number of rows asked for, the start ID
        // expected in the prompt and the exact bytes afterwards. "before" is only used where
        // "exists" is true, which keeps a missing file apart from an empty one.
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("start"); // in the prompt
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("saved");
        QByteArray twelve = bom + header;
        for (int id = 1; id <= 12; ++id)
            twelve += QByteArray::number(id) + ",a,b,c\n";
        QTest::newRow("append after ID 12")
            << false << true << twelve << u"5"_s << u"13"_s << twelve + two_rows(13) << 2;
        QTest::newRow("overwrite") << true << true << twelve << u"5"_s << u"1"_s << bom + header + two_rows(1)
                                   << 2;
        QTest::newRow("overwrite without a file")
            << true << false << QByteArray() << u"5"_s << u"1"_s << bom + header + two_rows(1) << 2;
        QTest::newRow("append without a file")
            << false << false << QByteArray() << u"5"_s << u"1"_s << bom + header + two_rows(1) << 2;
        // A file of zero bytes is treated like a missing one and gets the byte-order mark and the
        // header.
        QTest::newRow("append to an empty file")
            << false << true << QByteArray() << u"5"_s << u"1"_s << bom + header + two_rows(1) << 2;
        QTest::newRow("append after the header only")
            << false << true << bom + header << u"5"_s << u"1"_s << bom + header + two_rows(1) << 2;
        // The three bytes of the mark are enough for the file to count as having content, so rows
        // are added without a header. The row above, with no bytes at all, gets one.
        QTest::newRow("append after a byte-order mark only")
            << false << true << bom << u"5"_s << u"1"_s << bom + two_rows(1) << 2;
        // The expected start is 1 and not 6: the only record stands in the place of the header, so
        // its 5 is not taken as the last ID.
        QTest::newRow("append to a table without a header")
            << false << true << QByteArray("5,a,b,c\n") << u"5"_s << u"1"_s << "5,a,b,c\n" + two_rows(1) << 2;
        QTest::newRow("last row without a number")
            << false << true << bom + header + "x,a,b,c\n"
            << u"5"_s << u"1"_s << bom + header + "x,a,b,c\n" + two_rows(1) << 2;
        // The ID is read as a decimal number, so 007 leads to 8, and the new rows carry no leading
        // zeros.
        QTest::newRow("IDs with leading zeros")
            << false << true << bom + header + "007,a,b,c\n"
            << u"5"_s << u"8"_s << bom + header + "007,a,b,c\n" + two_rows(8) << 2;
        // A line end is added before the first new row. Without it, "3,a,b,c" and the row with ID
        // 4 would run together into one line.
        QTest::newRow("last line without a line end")
            << false << true << bom + header + "3,a,b,c" << u"5"_s << u"4"_s
            << bom + header + "3,a,b,c\n" + two_rows(4) << 2;
        // Existing bytes are left alone, so the old lines keep CR LF while the new ones end in LF.
        QTest::newRow("CR LF table") << false << true << bom + "id,category,keyword,tags\r\n3,a,b,c\r\n"
                                     << u"5"_s << u"4"_s
                                     << bom + "id,category,keyword,tags\r\n3,a,b,c\r\n" + two_rows(4) << 2;
        // The reply holds two rows but only one was asked for, so the second is dropped. The
        // expected bytes are the first line of two_rows(1) with the line end put back that split()
        // removed.
        QTest::newRow("cut to the row count") << true << false << QByteArray() << u"1"_s << u"1"_s
                                              << bom + header + two_rows(1).split('\n').first() + "\n"
                                              << 1;
        // Zero is a valid count and the run completes with 0 rows saved. Overwriting still
        // replaces the old table by mark and header alone, whereas appending, in the next row,
        // leaves every byte as it was.
        QTest::newRow("row count 0, overwrite")
            << true << true << twelve << u"0"_s << u"1"_s << bom + header << 0;
        QTest::newRow("row count 0, append") << false << true << twelve << u"0"_s << u"13"_s << twelve << 0;
        QTest::newRow("full-width row count") << true << false << QByteArray() << u"１"_s << u"1"_s
                                              << bom + header + two_rows(1).split('\n').first() + "\n"
                                              << 1;
    }
    void files_byte_for_byte() {
        QFETCH(bool, overwrite);
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(QString, count);
        QFETCH(QString, start);
        QFETCH(QByteArray, after);
        QFETCH(int, saved);
        ContentScene s;
        const QString table = s.path(u"keywords.csv"_s);
        if (exists)
            write_bytes(table, before);
        s.reply_with(two_row_reply);
        KeywordTableDialog* d = open_dialog(s);
        fill_travel(d, count);
        // Nothing is clicked for an append, since the dialog opens with that mode chosen.
        if (overwrite)
            choose(d->overwrite_radio);
        run_to_the_end(d);

        QCOMPARE(read_bytes(table), after);
        QCOMPARE(s.messages(), (QStringList{sending, lm_ready, u"✅ %1件保存しました。"_s.arg(saved)}));
        // With a topic of one line the prompt has fixed places: the task at index 0, the start ID
        // at 4 and the first rule, which repeats the start ID, at 7.
        const QStringList prompt = user_prompt_of(s.chat_requests().at(0)).split(u'\n');
        // The full-width １ reaches the model as an ASCII 1, which shows that the count is sent as
        // a parsed number and not as the typed text.
        QCOMPARE(prompt[0], u"Task: Generate exactly %1 lines of CSV data in Japanese."_s.arg(
                                count == u"１"_s ? u"1"_s : count));
        QCOMPARE(prompt[4], u"Start ID: "_s + start);
        QCOMPARE(prompt[7], u"1. ID: Serial number starting from %1."_s.arg(start));
    }

    void a_topic_with_a_comma_and_a_line_break_is_quoted() {
        ContentScene s;
        // One reply is queued for each of the two runs below. Both number their row 1, so the ID 2
        // in the second row can't come from the model.
        s.reply_with(u"1,温泉,箱根,癒し"_s);
        s.reply_with(u"1,温泉,箱根,癒し"_s);
        KeywordTableDialog* d = open_dialog(s);
        fill_travel(d);
        type_into(d->prompt_text, u"海, 山\n川"_s);
        type_into(d->keywords_spin, u"3"_s);
        choose(d->overwrite_radio);
        run_to_the_end(d);
        // Three keywords are wanted and the reply has one, so the topic is used twice to fill up.
        // Its comma and line break would split the record, hence the quotes around the whole
        // field. The spaces inside the topic stay as typed.
        const QByteArray row = "1,国内 温泉,\"箱根・海, 山\n川・海, 山\n川\",週末 癒し\n";
        QCOMPARE(read_bytes(s.path(u"keywords.csv"_s)), bom + header + row);
        QCOMPARE(user_prompt_of(s.chat_requests().at(0)).split(u'\n').mid(1, 2),
                 (QStringList{u"Topic: 海, 山"_s, u"川"_s}));

        // The quoted line break keeps the record whole: the next append continues at 2.
        choose(d->append_radio);
        run_to_the_end(d);
        // Read line by line, the table would end in a piece of text without an ID and the
        // numbering would begin again at 1. Only a reader that follows the quotes finds the record
        // with ID 1.
        QCOMPARE(read_bytes(s.path(u"keywords.csv"_s)),
                 bom + header + row + "2,国内 温泉,\"箱根・海, 山\n川・海, 山\n川\",週末 癒し\n");
        // The start ID stands at index 5 here instead of 4, because the topic takes up two lines
        // of the prompt.
        QCOMPARE(user_prompt_of(s.chat_requests().at(1)).split(u'\n').at(5), u"Start ID: 2"_s);
    }

    void a_reasoning_block_gives_no_rows() {
        ContentScene s;
        // The line inside the block has the shape of a CSV row and would be saved if the block
        // weren't removed first. The 29 characters are 7 for the opening tag, 10 for the line, 8
        // for the closing tag and 4 line breaks, including the two after the block.
        s.reply_with(u"<think>\n1,考え,途中,です\n</think>\n\n1,温泉,箱根・草津,癒し"_s);
        KeywordTableDialog* d = open_dialog(s);
        fill_travel(d);
        choose(d->overwrite_radio);
        run_to_the_end(d);
        QCOMPARE(read_bytes(s.path(u"keywords.csv"_s)), bom + header + "1,国内 温泉,箱根・草津,週末 癒し\n");
        QCOMPARE(
            s.messages(),
            (QStringList{sending, lm_ready,
                         u"⚠️ 応答の先頭から推論部分を29文字取り除きました。"_s,
                         u"✅ 1件保存しました。"_s}));
    }

    void a_run_that_writes_nothing_says_it_failed_data() {
        // Each row describes what the server answers, what is set up wrongly and which lines the
        // log has to show. "asked" tells whether the run gets as far as sending its chat request.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("exe_path");
        QTest::addColumn<bool>("table_is_folder");
        QTest::addColumn<bool>("reset");           // the connection is reset when the request is in
        QTest::addColumn<QStringList>("messages"); // a last message ending in "*" is a prefix
        QTest::addColumn<bool>("asked");
        // Wraps plain text in the JSON of a regular chat reply, for the rows in which the
        // transport works and only the content is of no use.
        auto content = [](const char* text) {
            return QByteArray::fromStdString(FakeLlmServer::chat_reply_body(text));
        };
        // A refused request says so, with the status and what the server answered.
        QTest::newRow("server error")
            << 500 << QByteArray("{\"error\":\"boom\"}") << u"5"_s << true << false << false
            << QStringList{sending, lm_ready, u"❌ エラー: HTTP 500: {\"error\":\"boom\"}"_s} << true;
        // The body ends in a line feed that doesn't appear in the logged line. A second line with
        // a hint about the model name follows the error.
        QTest::newRow("model unknown to the server")
            << 404 << QByteArray("{\"error\":\"model \\\"\\\" not found, try pulling it first\"}\n") << u"5"_s
            << true << false << false
            << QStringList{sending, lm_ready,
                           u"❌ エラー: HTTP 404: {\"error\":\"model \\\"\\\" not found, try pulling it first\"}"_s,
                           u"💡 LM Studio はモデル名*"_s}
            << true;
        QTest::newRow("refused without a body")
            << 400 << QByteArray() << u"5"_s << true << false << false
            << QStringList{sending, lm_ready, u"❌ エラー: HTTP 400"_s} << true;
        // The reply would be usable, but the proxy cuts the connection before it gets through. The
        // system's wording of the error varies, so only the start of the line is compared.
        QTest::newRow("connection reset") << 200 << content("1,a,b,c") << u"5"_s << true << false << true
                                          << QStringList{sending, lm_ready, u"❌ エラー: *"_s} << true;
        QTest::newRow("empty reply") << 200 << content("") << u"5"_s << true << false << false
                                     << QStringList{sending, lm_ready, extraction_failed} << true;
        QTest::newRow("only prose") << 200 << content("申し訳ありません。\nCSVは作れません、ごめんなさい。")
                                    << u"5"_s << true << false << false
                                    << QStringList{sending, lm_ready, extraction_failed} << true;
        QTest::newRow("only reasoning")
            << 200 << content("<think>1,a,b,c\n2,d,e,f</think>") << u"5"_s << true << false << false
            << QStringList{sending, lm_ready,
                           u"⚠️ 応答の先頭から推論部分を30文字取り除きました。"_s,
                           extraction_failed}
            << true;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << u"5"_s << true << false
                                  << false
                                  << QStringList{sending, lm_ready,
                                                 u"❌ エラー: the reply is not JSON: <html>busy</html>"_s}
                                  << true;
        QTest::newRow("no content")
            << 200 << QByteArray("{\"choices\":[]}") << u"5"_s << true << false << false
            << QStringList{sending, lm_ready,
                           u"❌ エラー: the reply has no choices[0].message.content: {\"choices\":[]}"_s}
            << true;
        QTest::newRow("content not text")
            << 200 << QByteArray("{\"choices\":[{\"message\":{\"content\":null}}]}") << u"5"_s << true
            << false << false
            << QStringList{sending, lm_ready, u"❌ エラー: the reply's content is not text: null"_s} << true;
        // The line about sending is logged before the path is checked, so it appears although no
        // request follows.
        QTest::newRow("LM Studio path missing")
            << 200 << content("1,a,b,c") << u"5"_s << false << false << false
            << QStringList{sending, u"❌ LM Studio の実行パスが正しくありません。"_s} << false;
        // An unusable row count, here and in the next row, ends the run before the line about
        // sending. The error names the field and repeats what was typed.
        QTest::newRow("count not a whole number")
            << 200 << content("1,a,b,c") << u"2.5"_s << true << false << false
            << QStringList{u"❌ エラー: 「生成する行数」は整数で入力してください: 2.5"_s} << false;
        QTest::newRow("count below 0")
            << 200 << content("1,a,b,c") << u"-3"_s << true << false << false
            << QStringList{u"❌ エラー: 「生成する行数」は0以上の数を入力してください: -3"_s} << false;
        // The request still goes out and is answered; the error comes afterwards, in place of the
        // line about saved rows.
        QTest::newRow("table is a folder") << 200 << content("1,a,b,c") << u"5"_s << true << true << false
                                           << QStringList{sending, lm_ready, u"❌ エラー: *"_s} << true;
    }
    void a_run_that_writes_nothing_says_it_failed() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, count);
        QFETCH(bool, exe_path);
        QFETCH(bool, table_is_folder);
        QFETCH(bool, reset);
        QFETCH(QStringList, messages);
        QFETCH(bool, asked);
        ContentScene s;
        s.reply_with_status(status, body.toStdString());
        // The proxy stands in front of the fake server, but the run only goes through it once
        // LMSTUDIO_URL points there, which is the case for the reset row alone.
        FaultyProxy proxy(s.server.port());
        if (reset) {
            proxy.set_fault("POST /v1/chat/completions", FaultyProxy::Fault::Reset);
            s.f.app->settings().set("LMSTUDIO_URL", proxy.base_url());
        }
        if (!exe_path)
            s.f.app->settings().set("LMSTUDIO_EXE_PATH", "");
        const QString table = s.path(u"keywords.csv"_s);
        // The table starts with one row, so that a failed run which truncated or extended it would
        // show up in the comparison at the end.
        const QByteArray before = bom + header + "1,a,b,c\n";
        if (table_is_folder)
            QVERIFY(QDir().mkdir(table));
        else
            write_bytes(table, before);
        KeywordTableDialog* d = open_dialog(s);
        fill_travel(d, count);
        run_to_the_end(d, failed);

        const QStringList logged = s.messages();
        QCOMPARE(logged.size(), messages.size());
        for (qsizetype i = 0; i < messages.size(); ++i) {
            // chopped(1) takes off the asterisk. The logged line also has to be longer than the
            // prefix, so an error without any detail behind it fails the test.
            if (messages[i].endsWith(u'*'))
                QVERIFY2(logged[i].startsWith(messages[i].chopped(1)) &&
                             logged[i].size() > messages[i].size(),
                         qPrintable(logged[i]));
            else
                QCOMPARE(logged[i], messages[i]);
        }
        // In the reset row the run does ask, but the request ends at the proxy: the server records
        // none and the proxy counts one fault served. In the other rows the proxy serves no fault.
        QCOMPARE(s.chat_requests().size(), std::size_t(asked && !reset ? 1 : 0));
        QCOMPARE(proxy.faults_served(), reset ? 1 : 0);
        if (table_is_folder)
            QVERIFY(QFileInfo(table).isDir());
        else
            QCOMPARE(read_bytes(table), before);
    }

    void a_failing_settings_save_ends_the_run_before_the_request() {
        ContentScene s;
        // A folder in the place of config.json makes writing the settings fail without touching
        // any file permissions.
        QVERIFY(QDir().mkdir(s.path(u"config.json"_s)));
        // Calls the run directly, without a dialog. The log is read right after the call with no
        // waiting, so the error has to be reported before execute_csv_gen returns. A single line
        // in it means that not even the one about sending was reached.
        s.f.app->execute_csv_gen(CsvRunInputs{u"旅"_s, u"国内"_s, u"週末"_s, TableMode::append});
        const QStringList logged = s.messages();
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged[0].startsWith(u"❌ エラー: config.json: "_s), qPrintable(logged[0]));
        QVERIFY(s.server.requests().empty());
    }

    void a_launch_failure_is_the_runs_error() {
        ContentScene s;
        // LM Studio does not answer and its file cannot be opened: no desktop handler on PATH.
        const OnlyPath path(m_empty_bin.path());
        // A port that was just found free has no listener, so the check whether LM Studio is
        // running fails at once and the run goes on to start it.
        s.f.app->settings().set("LMSTUDIO_URL", "http://127.0.0.1:" + std::to_string(free_local_port()));
        // The path points to an existing file, so the run gets past the check for a wrong path and
        // fails in the launch itself.
        s.f.app->settings().set("LMSTUDIO_EXE_PATH",
                                write_bytes(s.path(u"LM Studio.AppImage"_s), "data").toStdString());
        KeywordTableDialog* d = open_dialog(s);
        fill_travel(d);
        run_to_the_end(d, failed);
        const QStringList logged = s.messages();
        QCOMPARE(logged.size(), 3);
        QCOMPARE(logged.mid(0, 2), (QStringList{sending, u"🚀 LM Studio を起動します..."_s}));
        // The reason given by the system varies, so only the error mark and the name of the file
        // are looked for.
        QVERIFY2(logged[2].startsWith(u"❌ エラー: "_s) && logged[2].contains(u"LM Studio.AppImage"_s),
                 qPrintable(logged[2]));
        QVERIFY(!QFile::exists(s.path(u"keywords.csv"_s)));
    }

    void ollama_sends_its_csv_model_and_the_status_line_follows() {
        ContentScene s;
        const OnlyPath path(m_empty_bin.path()); // no ollama to start
        s.f.app->settings().set("AI_SERVICE_TYPE", "Ollama");
        // Changing the setting alone doesn't touch the status line of the main window; it still
        // names LM Studio until a run starts.
        QCOMPARE(s.f.window->ai_status_label->text(), u"現在のAI: 🔬 LM Studio モード"_s);
        s.reply_with(two_row_reply);
        KeywordTableDialog* d = open_dialog(s);
        fill_travel(d);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        // Checked directly after the click, before the event loop turns again, so the label has to
        // change when the run starts and not when it ends.
        QCOMPARE(s.f.window->ai_status_label->text(), u"現在のAI: 🦙 Ollama モード"_s);
        QTRY_VERIFY_WITH_TIMEOUT(d->run_button->isEnabled(), run_wait_ms);
        QCOMPARE(nlohmann::json::parse(s.chat_requests().at(0).body).at("model").get<std::string>(),
                 std::string("csv-model"));
        QCOMPARE(s.messages(), (QStringList{u"🚀 Ollama にリクエストを送信..."_s, u"✅ 2件保存しました。"_s}));
        // The recorded sleeps are those of the scene's fake clock. None were made, so the run did
        // not pause to wait for a service to come up.
        QVERIFY(s.f.clock.sleeps().empty());
    }

    // The settings switch to Ollama while the run waits for LM Studio to start: the run still sends
    // LM Studio's model to LM Studio, as chosen when it began.

    // The system gives no thread for the run: one line says so, and the button comes back for the
    // next click, which runs.
    void a_run_whose_thread_cannot_start() {
        ContentScene s;
        s.reply_with(two_row_reply);
        KeywordTableDialog* d = open_dialog(s);
        fill_travel(d, u"2"_s);
        // Only the next start of a worker is refused, so the second click further down gets its
        // thread.
        refuse_worker_starts(1);
        run_to_the_end(d, failed);
        const QStringList logged = s.messages();
        QCOMPARE(logged.size(), 1);
        // The line has to go on after the fixed text, so that the reason for the refusal is in the
        // log too.
        QVERIFY2(logged[0].startsWith(u"❌ 実行を開始できませんでした: "_s) &&
                     logged[0].size() > u"❌ 実行を開始できませんでした: "_s.size(),
                 qPrintable(logged[0]));
        QCOMPARE(workers_running(), 0);
        QTRY_COMPARE(s.f.window->runs_label->text(), QString());
        QVERIFY(s.server.requests().empty());

        // The refused run sent nothing, so the queued reply is still there for this one. The rows
        // start at ID 1 because the first attempt wrote no table.
        run_to_the_end(d);
        QCOMPARE(read_bytes(s.path(u"keywords.csv"_s)), bom + header + two_rows(1));
    }

    void a_run_goes_on_after_its_dialog_closes() {
        ContentScene s;
        // The server holds this reply back until it is told to let go, which keeps the run in the
        // middle of its request for as long as the test needs.
        s.reply_with(two_row_reply, ContentScene::Hold::until_released);
        KeywordTableDialog* d = open_dialog(s);
        fill_travel(d);
        QTest::mouseClick(d->run_button, Qt::LeftButton);
        // These three checks follow the click without any waiting: the dialog shows the running
        // state before the click has been fully handled. That is also what run_to_the_end()
        // depends on.
        QCOMPARE(d->status->text(), u"⚠️ CSV作成中..."_s);
        QCOMPARE(d->status->color(), u"black"_s);
        QVERIFY(!d->run_button->isEnabled());
        // While the run waits for the model, the dialog still answers.
        QTRY_COMPARE_WITH_TIMEOUT(s.server.held_replies_waiting(), std::size_t(1), run_wait_ms);
        QTest::mouseClick(d->save_button, Qt::LeftButton);
        // The message about saving takes the place of the one about the running job, while the
        // worker goes on.
        QCOMPARE(d->status->text(), u"✅ 設定を保存しました"_s);
        QVERIFY(!QFile::exists(s.path(u"keywords.csv"_s)));

        ContentScene::close(qobject_cast<QWidget*>(d->parent()));
        QVERIFY(!s.f.app->is_wizard_open);
        // The worker is still counted after its dialog has closed, so the run doesn't depend on
        // the dialog's widgets to finish.
        QCOMPARE(workers_running(), 1);
        s.server.release_held_replies();
        QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 0, run_wait_ms);
        QCOMPARE(read_bytes(s.path(u"keywords.csv"_s)), bom + header + two_rows(1));
        // The log is waited for as well, because its last line can arrive through the event loop
        // after the worker has ended.
        QTRY_COMPARE_WITH_TIMEOUT(s.messages(), (QStringList{sending, lm_ready, u"✅ 2件保存しました。"_s}),
                                  run_wait_ms);

        KeywordTableDialog* again = open_dialog(s);
        // A newly opened dialog takes its fields from the settings the run saved, but nothing of
        // the finished run's status or its disabled button.
        QCOMPARE(again->status->text(), QString());
        QVERIFY(again->run_button->isEnabled());
        QCOMPARE(again->prompt_text->toPlainText(), u"旅"_s);
    }

    void overlapping_append_runs_write_distinct_ids() {
        ContentScene s;
        // Replies are handed out in the order they are queued: the first run gets the held one,
        // the second the one that comes at once.
        s.reply_with(two_row_reply, ContentScene::Hold::until_released);
        s.reply_with(two_row_reply);
        KeywordTableDialog* first = open_dialog(s);
        fill_travel(first);
        QTest::mouseClick(first->run_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(s.server.held_replies_waiting(), std::size_t(1), run_wait_ms);
        ContentScene::close(qobject_cast<QWidget*>(first->parent()));

        // The second run asks and writes while the first still waits for its reply.
        KeywordTableDialog* second = open_dialog(s);
        // The fields aren't filled in again, because the first run saved them when it started and
        // the second dialog opens with them.
        run_to_the_end(second);
        QCOMPARE(read_bytes(s.path(u"keywords.csv"_s)), bom + header + two_rows(1));
        s.server.release_held_replies();
        QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 0, run_wait_ms);
        // Both runs asked from ID 1; the table still numbers them one after the other.
        for (const RecordedRequest& request : s.chat_requests())
            QCOMPARE(user_prompt_of(request).split(u'\n').at(4), u"Start ID: 1"_s);
        // The first run writes last and gets the IDs 3 and 4, although its prompt said 1. The
        // numbers are therefore taken from the table at the moment of writing; keeping those from
        // the prompt would give 1 and 2 twice.
        QCOMPARE(read_bytes(s.path(u"keywords.csv"_s)), bom + header + two_rows(1) + two_rows(3));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestKeywordTableDialog)
#include "tst_keyword_table_dialog.moc"
