/*
 * Drives the WordPress posting dialog through its widgets and checks what follows: labels and
 * choices on opening, the settings store, config.json, the requests recorded by fake servers, log
 * messages and result boxes. A test first puts settings, clock and article files into its own
 * PostingFixture, because the dialog takes its starting values from them as it opens. Posting runs
 * on workers, so a test that starts a run waits for it before reading requests or results. Answers
 * for the native choosers are queued before the click that asks for them, and cleared after each
 * test. One test posts to a real WordPress site instead of a scripted one.
 */
#include "fakes/scripted_http_server.h"
#include "support/ai_fakes.h"
#include "support/post_text_fakes.h"
#include "support/posting_fixture.h"

#include "shell/browse_field.h"
#include "shell/status_line.h"
#include "wordpress/ui/posting_dialog.h"
#include "wordpress/wp_rest_client.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::json;

PostingDialog* open_dialog(PostingFixture& f) {
    return open_posting_dialog(f);
}

// The dialog object is a child of the window it fills, so title, size and closing belong to the
// parent. The cast gives null if the parent is not a widget.
QWidget* window_of(PostingDialog* dialog) {
    return qobject_cast<QWidget*>(dialog->parent());
}

// Turns the wheel by whole notches at the middle of the widget; Qt counts 120 units of angle for
// one notch. A negative step turns towards the user, which moves a list to its next choice. The
// event is delivered directly, so its effect can be checked on the next line.
void turn_wheel(QWidget* widget, int steps) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The choices in list order, so that a test can compare the whole list at once and notice an
// added, lost or moved one.
QStringList items(const QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// Reads the file on disk, not the settings store. The two differ until a save, and several tests
// depend on telling them apart.
QString config_text(const PostingFixture& f) {
    return QString::fromUtf8(read_bytes(f.path(u"config.json"_s)));
}

// A site that takes every request and answers posts with 201.
ScriptedHttpServer::Responder accepting_site() {
    // The empty array answers every GET, so a search for existing posts finds nothing. Any other
    // method gets ID 9, which is why tests using this site expect 9 among the posted IDs.
    return [](const RecordedRequest& request) {
        ScriptedReply reply;
        reply.status = request.method == "GET" ? 200 : 201;
        reply.body = request.method == "GET" ? "[]" : R"({"id":9})";
        return reply;
    };
}

// Opens the dialog and chooses the article by its exact file name; the file has to be written
// before the call. A name not in the list gives index -1, which leaves nothing selected. A failed
// opening is passed on as null, for the caller to check.
PostingDialog* pick_article(PostingFixture& f, const QString& file_name) {
    PostingDialog* d = open_posting_dialog(f);
    if (d)
        d->ui().article_picker->setCurrentIndex(d->ui().article_picker->findText(file_name));
    return d;
}

// The dialog's date row set to 2025-03-07 09:05.
void set_date(PostingDialog* d) {
    // The values go in without leading zeros, as the lists show them. The run pads them: the body
    // sent for this date holds 2025-03-07T09:05:00.
    d->ui().year_field->setText(u"2025"_s);
    d->ui().month_list->setCurrentText(u"3"_s);
    d->ui().day_list->setCurrentText(u"7"_s);
    d->ui().hour_list->setCurrentText(u"9"_s);
    d->ui().minute_list->setCurrentText(u"5"_s);
}

// Turns the name from a data row into a widget, since the rows are built before there is a dialog.
// Any name other than the first two gives the alternative text box, so a row for a further box
// needs its own branch here.
QCheckBox* box_named(PostingDialog* d, const QString& name) {
    if (name == u"english_slug"_s)
        return d->ui().english_slug_box;
    if (name == u"excerpt"_s)
        return d->ui().excerpt_box;
    return d->ui().alt_text_box;
}

} // namespace

// Each private slot is a test that QtTest calls by itself; a slot ending in _data supplies the
// rows for the slot of the same name. The tests share no members, so each can run alone and in any
// order.
class TestPostingDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test and every data row, also after a failed one. An answer that was queued
    // but not used, as in the second click test, would otherwise be given to the next test that
    // opens a chooser.
    void cleanup() { native_dialogs::clear_test_hooks(); }

    // With nothing stored, each widget shows its built-in fallback. Changing one of these values
    // changes what a new user posts with, not only how the dialog looks.
    void first_opening_shows_the_fallbacks() {
        PostingFixture f;
        PostingDialog* d = open_dialog(f);
        QVERIFY(d);
        QCOMPARE(window_of(d)->windowTitle(), u"WordPress投稿設定"_s);
        QCOMPARE(window_of(d)->size(), QSize(600, 850));
        QVERIFY(d->ui().draft_button->isChecked());
        QVERIFY(!d->ui().publish_button->isChecked() && !d->ui().future_button->isChecked());
        QVERIFY(d->ui().default_mode_button->isChecked());
        QVERIFY(d->ui().overlay_box->isChecked());
        QVERIFY(!d->ui().transparent_box->isChecked());
        // The colour buttons carry their value in a dynamic property named color, as lower-case
        // #rrggbb text. The tests read it there because the button has no other accessor for it.
        QCOMPARE(d->ui().text_color_button->property("color").toString(), u"#ffffff"_s);
        QCOMPARE(d->ui().bg_color_button->property("color").toString(), u"#000000"_s);
        QCOMPARE(d->ui().width_field->text(), u"1280"_s);
        QCOMPARE(d->ui().height_field->text(), u"720"_s);
        QCOMPARE(d->ui().prompt_text->toPlainText(), QString());
        QCOMPARE(d->ui().image_path->entry()->text(), QString());
        QCOMPARE(d->ui().status_line->text(), QString());
        QCOMPARE(d->ui().previous_id_label->text(), u"前回投稿ID: なし"_s);
        QCOMPARE(d->ui().next_id_label->text(), u"今回投稿予定ID: -"_s);
        QCOMPARE(d->ui().post_button->text(), u"🚀 WordPressに投稿"_s);
        QCOMPARE(d->ui().save_button->text(), u"💾 投稿設定を保存"_s);
        // Nothing is created by opening.
        QVERIFY(!QFileInfo::exists(f.articles()));
    }

    // Collects the input widgets by type instead of naming them, so that a field added later
    // without an accessible name is caught too.
    void every_input_field_has_an_accessible_name() {
        PostingFixture f;
        PostingDialog* d = open_dialog(f);
        QWidget* window = window_of(d);
        QList<QWidget*> fields;
        for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
            // a list's or a spin box's own editor
            if (!qobject_cast<QComboBox*>(field->parentWidget()) &&
                !qobject_cast<QSpinBox*>(field->parentWidget()))
                fields << field;
        }
        for (QComboBox* list : window->findChildren<QComboBox*>())
            fields << list;
        for (QSpinBox* spin : window->findChildren<QSpinBox*>())
            fields << spin;
        for (QPlainTextEdit* text : window->findChildren<QPlainTextEdit*>())
            fields << text;
        fields << d->ui().text_color_button << d->ui().bg_color_button;
        // Four line edits (year, width, height, image path), six lists (article, four for the
        // date, series unit), two spin boxes, the prompt and the two colour buttons make 15. The
        // four editable date lists and both spin boxes have inner editors, which would add six
        // more if they were not filtered out. A new field means raising this number.
        QCOMPARE(fields.size(), 15);
        for (QWidget* field : fields)
            QVERIFY2(!field->accessibleName().isEmpty(), field->metaObject()->className());
        QCOMPARE(d->ui().prompt_text->accessibleName(), u"画像生成プロンプト:"_s);
        QCOMPARE(d->ui().article_picker->accessibleName(), u"投稿予定の記事:"_s);
    }

    void stored_choices_come_back() {
        PostingFixture f;
        SettingsStore& settings = f.app->settings();
        // Has to happen before the dialog opens. The size values show that a stored text is taken
        // as it is: an empty width stays empty and does not fall back to 1280, and abc is neither
        // rejected nor replaced.
        settings.set_many({{"LAST_WP_STATUS", "future"},
                           {"LAST_WP_IMG_MODE", "ai"},
                           {"USE_OVERLAY", false},
                           {"BG_TRANSPARENT", true},
                           {"TEXT_COLOR", "#112233"},
                           {"BG_COLOR", "#445566"},
                           {"IMG_WIDTH", ""},
                           {"IMG_HEIGHT", "abc"},
                           {"LAST_IMG_PROMPT", "夕焼け\nsunset"}});
        PostingDialog* d = open_dialog(f);
        QVERIFY(d->ui().future_button->isChecked());
        QVERIFY(d->ui().ai_mode_button->isChecked());
        QVERIFY(!d->ui().overlay_box->isChecked());
        QVERIFY(d->ui().transparent_box->isChecked());
        QCOMPARE(d->ui().text_color_button->property("color").toString(), u"#112233"_s);
        // Looks at the style sheet where the line before looked at the property, so between them
        // both the remembered value and the painted colour are covered.
        QVERIFY(d->ui().bg_color_button->styleSheet().contains(u"#445566"_s));
        QCOMPARE(d->ui().width_field->text(), QString());
        QCOMPARE(d->ui().height_field->text(), u"abc"_s);
        QCOMPARE(d->ui().prompt_text->toPlainText(), u"夕焼け\nsunset"_s);
    }

    void unknown_stored_status_and_mode_pass_through() {
        PostingFixture f;
        f.app->settings().set_many({{"LAST_WP_STATUS", "pending"}, {"LAST_WP_IMG_MODE", "remote"}});
        PostingDialog* d = open_dialog(f);
        // A stored value that no button stands for leaves both groups without a checked button.
        // The dialog must not tick a fallback here, since that would change the user's setting at
        // the next save.
        for (QRadioButton* button :
             {d->ui().publish_button, d->ui().draft_button, d->ui().future_button,
              d->ui().default_mode_button, d->ui().select_mode_button, d->ui().ai_mode_button})
            QVERIFY(!button->isChecked());
        // Saving writes back the values that were read, although no button shows them. A save that
        // took the choice from the checked button alone would lose them.
        d->ui().save_button->click();
        QCOMPARE(f.app->settings().text("LAST_WP_STATUS"), u"pending"_s);
        QCOMPARE(f.app->settings().text("LAST_WP_IMG_MODE"), u"remote"_s);
        QCOMPARE(d->status_choice(), u"pending"_s);
        QCOMPARE(d->image_mode(), u"remote"_s);
    }

    // A run gets them as they are: the status goes to the site as stored, and a mode that names
    // none leaves the post without a picture.
    void unknown_stored_status_and_mode_reach_the_run() {
        FinishingSite site;
        PostingFixture f;
        f.use_site(site.url(), u"editor"_s, u"pw"_s);
        f.app->settings().set_many({{"LAST_WP_STATUS", "pending"}, {"LAST_WP_IMG_MODE", "remote"}});
        f.write_article(u"articles_4.txt"_s, "T\nbody");
        PostingDialog* d = pick_article(f, u"articles_4.txt"_s);
        QVERIFY(d);
        d->ui().post_button->click();
        // The click only starts the run; the site's request list is complete once the run has
        // ended.
        WAIT_FOR_POSTING_RUNS(f);

        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 1u);
        const Json body = Json::parse(posts[0].body);
        QCOMPARE(body.at("status").get<std::string>(), std::string("pending"));
        QVERIFY(!body.contains("featured_media"));
        // The mode names no picture source, so the media library is not searched either, not
        // merely left out of the body.
        QVERIFY(site.requests("GET", "/wp-json/wp/v2/media").empty());
    }

    void date_row_starts_at_the_local_time() {
        PostingFixture f;
        // Half a minute before the new year puts month, day, hour and minute at the last choice of
        // their lists, and the 30 seconds show that seconds are dropped, not rounded up. The value
        // is built in local time and converted to the epoch, so the test holds in any time zone.
        const QDateTime last_minute(QDate(2025, 12, 31), QTime(23, 59, 30));
        f.clock.set_now(std::chrono::system_clock::time_point(
            std::chrono::milliseconds(last_minute.toMSecsSinceEpoch())));
        PostingDialog* d = open_dialog(f);
        QCOMPARE(d->ui().year_field->text(), u"2025"_s);
        QCOMPARE(d->ui().month_list->currentText(), u"12"_s);
        QCOMPARE(d->ui().day_list->currentText(), u"31"_s);
        QCOMPARE(d->ui().hour_list->currentText(), u"23"_s);
        QCOMPARE(d->ui().minute_list->currentText(), u"59"_s);
        QCOMPARE(d->ui().month_list->count(), 12);
        QCOMPARE(d->ui().day_list->count(), 31);
        QCOMPARE(items(d->ui().hour_list).first(), u"0"_s);
        QCOMPARE(items(d->ui().hour_list).last(), u"23"_s);
        QCOMPARE(d->ui().hour_list->count(), 24);
        QCOMPARE(items(d->ui().minute_list).last(), u"59"_s);
        QCOMPARE(d->ui().minute_list->count(), 60);
        QCOMPARE(items(d->ui().minute_list)[5], u"5"_s); // no leading zeros
        for (QComboBox* list : {d->ui().month_list, d->ui().day_list, d->ui().hour_list, d->ui().minute_list})
            QVERIFY(list->isEditable());
        // A typed article name could stand for a file that does not exist, so this list takes only
        // its own entries, unlike the date lists.
        QVERIFY(!d->ui().article_picker->isEditable());
    }

    // What is typed into a date list is the value the run gets, and Enter leaves the choices as
    // they were.
    void typing_into_a_date_list_adds_no_choice_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("typed");
        // The rows cover a text that is no number, a number written differently from its choice
        // (05 against 5), one past the end of the list (24), and one that is in the list already.
        QTest::newRow("month xx") << u"月"_s << u"xx"_s;
        QTest::newRow("minute 05") << u"分"_s << u"05"_s;
        QTest::newRow("hour 24") << u"時"_s << u"24"_s;
        QTest::newRow("day already a choice") << u"日"_s << u"7"_s;
    }
    void typing_into_a_date_list_adds_no_choice() {
        QFETCH(QString, unit);
        QFETCH(QString, typed);
        PostingFixture f;
        PostingDialog* d = open_dialog(f);
        QComboBox* list = nullptr;
        // The row names its list by accessible name, because the widget does not exist yet when
        // the rows are built. If no name matches, list stays null and the test stops at the check
        // below.
        for (QComboBox* candidate :
             {d->ui().month_list, d->ui().day_list, d->ui().hour_list, d->ui().minute_list}) {
            if (candidate->accessibleName() == unit)
                list = candidate;
        }
        QVERIFY(list);
        const QStringList choices = items(list);
        // The list opens with the current date part in its editor. Without clearing it, the typed
        // keys would be appended to that text or mixed with it.
        list->lineEdit()->selectAll();
        QTest::keyClick(list, Qt::Key_Backspace);
        QTest::keyClicks(list, typed);
        // An editable QComboBox adds the entered text to its choices on Return unless told
        // otherwise; this is the key that would lengthen the list.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(items(list), choices);
        // The text must stay exactly as typed: 05 must not turn into the existing choice 5.
        QCOMPARE(list->currentText(), typed);
        // Once more: still nothing added.
        QTest::keyClick(list, Qt::Key_Enter);
        QCOMPARE(items(list), choices);
        QCOMPARE(list->currentText(), typed);
    }

    // The rows pin down how the next article is found: the stored ID is read as a number, one is
    // added, and the file must be named articles_ plus that number without padding. So 12 looks
    // for articles_13.txt and 007 looks for articles_8.txt, while 12a is no number and gives no
    // next ID at all.
    void preselection_data() {
        QTest::addColumn<QString>("last_posted_id");
        QTest::addColumn<QStringList>("files"); // empty: no article folder
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("next_label");
        QTest::newRow("none yet") << u"なし"_s << QStringList{u"articles_1.txt"_s} << QString()
                                  << u"今回投稿予定ID: -"_s;
        QTest::newRow("the next one exists")
            << u"12"_s << QStringList{u"articles_12.txt"_s, u"articles_13.txt"_s} << u"articles_13.txt"_s
            << u"今回投稿予定ID: 13"_s;
        // The label tells two cases apart: a dash when no next number can be worked out, and 未作成
        // when the number is known but its file is not there. Here 13 is known, but
        // articles_013.txt does not count as its file.
        QTest::newRow("only with leading zeros")
            << u"12"_s << QStringList{u"articles_013.txt"_s} << QString() << u"今回投稿予定ID: (未作成)"_s;
        QTest::newRow("no article folder")
            << u"12"_s << QStringList{} << QString() << u"今回投稿予定ID: (未作成)"_s;
        QTest::newRow("stored with leading zeros")
            << u"007"_s << QStringList{u"articles_8.txt"_s} << u"articles_8.txt"_s << u"今回投稿予定ID: 8"_s;
        QTest::newRow("not a number")
            << u"12a"_s << QStringList{u"articles_13.txt"_s} << QString() << u"今回投稿予定ID: -"_s;
    }
    void preselection() {
        QFETCH(QString, last_posted_id);
        QFETCH(QStringList, files);
        QFETCH(QString, selected);
        QFETCH(QString, next_label);
        PostingFixture f;
        // The ID is stored as text, so 007 and 12a reach the dialog unchanged.
        f.app->settings().set("LAST_POSTED_ID", last_posted_id.toStdString());
        for (const QString& file : files)
            f.write_article(file, "T\nbody");
        PostingDialog* d = open_dialog(f);
        // The previous ID is shown as stored, so 007 keeps its zeros here while the next label
        // shows the plain 8.
        QCOMPARE(d->ui().previous_id_label->text(), u"前回投稿ID: "_s + last_posted_id);
        QCOMPARE(d->ui().next_id_label->text(), next_label);
        QCOMPARE(d->ui().article_picker->currentText(), selected);
        // An unselected list must have index -1. Checking the text alone would not tell that from
        // an entry with an empty name.
        QCOMPARE(d->ui().article_picker->currentIndex() >= 0, !selected.isEmpty());
        // Every article stays on offer even when none is preselected, so the user can still pick
        // one by hand.
        QCOMPARE(d->ui().article_picker->count(), files.size());
    }

    void articles_in_article_order() {
        PostingFixture f;
        for (const char* name :
             {"articles_10.txt", "articles_9.txt", "memo.txt", "old_2_articles_1.txt", "x.TXT"})
            f.write_article(QString::fromUtf8(name), "T");
        PostingDialog* d = open_dialog(f);
        // 9 stands before 10, so the IDs are ordered as numbers and not character by character,
        // and the file without an ID comes first. x.TXT is missing because the suffix is matched
        // with its case.
        QCOMPARE(items(d->ui().article_picker), (QStringList{u"memo.txt"_s, u"old_2_articles_1.txt"_s,
                                                             u"articles_9.txt"_s, u"articles_10.txt"_s}));
    }

    void unreadable_article_folder_is_logged() {
        PostingFixture f;
        // A file where the folder should be cannot be listed.
        write_bytes(f.articles(), "not a folder");
        PostingDialog* d = open_dialog(f);
        QCOMPARE(d->ui().article_picker->count(), 0);
        // Exactly one line is logged, and the dialog still opens with an empty list. Only the
        // start is compared, as the rest may give a reason that differs between systems.
        QVERIFY(f.messages().size() == 1 && f.messages().first().startsWith(u"❌ 記事取得失敗: "_s));
    }

    // The ID is the run of digits after articles_, wherever that stands in the name. It is shown
    // as written, so 007 stays 007, unlike the computed next ID in the preselection test.
    void picking_an_article_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("label");
        QTest::newRow("no ID") << u"memo.txt"_s << u"今回投稿予定ID: 不明"_s;
        QTest::newRow("leading zeros kept") << u"articles_007.txt"_s << u"今回投稿予定ID: 007"_s;
        QTest::newRow("digits anywhere") << u"old_articles_12_draft.txt"_s << u"今回投稿予定ID: 12"_s;
    }
    void picking_an_article() {
        QFETCH(QString, file);
        QFETCH(QString, label);
        PostingFixture f;
        f.write_article(file, "T");
        PostingDialog* d = open_dialog(f);
        QCOMPARE(d->ui().next_id_label->text(), u"今回投稿予定ID: -"_s);
        d->ui().article_picker->setFocus();
        // With no last posted ID nothing is selected, so the first Down key moves from index -1 to
        // the only entry. A real key press takes the same way as a user's choice, and the label
        // has to follow it.
        QTest::keyClick(d->ui().article_picker, Qt::Key_Down);
        QCOMPARE(d->ui().article_picker->currentText(), file);
        QCOMPARE(d->ui().next_id_label->text(), label);
    }

    void only_the_article_picker_ignores_the_wheel() {
        PostingFixture f;
        for (const char* name : {"articles_1.txt", "articles_2.txt", "articles_3.txt"})
            f.write_article(QString::fromUtf8(name), "T");
        f.app->settings().set("LAST_POSTED_ID", "1");
        PostingDialog* d = open_dialog(f);
        // The last ID 1 preselects articles_2.txt, which has a neighbour on either side. A wheel
        // turn that got through would therefore show, here as articles_3.txt, and could not be
        // hidden by the end of the list.
        turn_wheel(d->ui().article_picker, -1);
        QCOMPARE(d->ui().article_picker->currentText(), u"articles_2.txt"_s);
        const int month = d->ui().month_list->currentText().toInt();
        // December is the last choice and cannot move on, so in that month the wheel is turned the
        // other way and 11 is expected. The date lists keep the normal wheel behaviour.
        turn_wheel(d->ui().month_list, month == 12 ? 1 : -1);
        QCOMPARE(d->ui().month_list->currentText().toInt(), month == 12 ? 11 : month + 1);
    }

    void colour_from_the_chooser_is_stored_not_saved() {
        PostingFixture f;
        PostingDialog* d = open_dialog(f);
        native_dialogs::queue_color_answer(u"#12ab34"_s);
        d->ui().text_color_button->click();
        // The chosen colour goes into the settings store at once, without the save button, but the
        // file is not written yet. A later save of the whole configuration carries it along.
        QCOMPARE(f.app->settings().text("TEXT_COLOR"), u"#12ab34"_s);
        QCOMPARE(d->ui().text_color_button->property("color").toString(), u"#12ab34"_s);
        QVERIFY(!QFileInfo::exists(f.path(u"config.json"_s)));
        // The flag marks an open chooser and has to be cleared when it closes; left set, it would
        // block the next click, as the test after this one shows.
        QVERIFY(!*f.app->context().picker_active);

        native_dialogs::queue_color_answer(QString()); // cancelled
        d->ui().bg_color_button->click();
        // Cancelling must leave the key absent, not store the fallback: the button goes on showing
        // #000000 without that becoming a choice of the user.
        QVERIFY(!f.app->settings().contains("BG_COLOR"));
        QCOMPARE(d->ui().bg_color_button->property("color").toString(), u"#000000"_s);

        // The next whole save, from anywhere, writes it; the next opening paints it.
        QVERIFY(!f.app->save_config_to_file());
        QVERIFY(config_text(f).contains(u"\"TEXT_COLOR\": \"#12ab34\""_s));
        window_of(d)->close();
        QTRY_VERIFY(!f.app->is_wizard_open);
        PostingDialog* again = open_dialog(f);
        QCOMPARE(again->ui().text_color_button->property("color").toString(), u"#12ab34"_s);
    }

    // Uses Qt's own chooser instead of a queued answer, to check its title, its starting colour
    // and the guard against opening two at a time.
    void real_colour_chooser_and_a_second_click() {
        PostingFixture f;
        PostingDialog* d = open_dialog(f);
        QString title;
        QString initial;
        // Starts as true so that the test fails if the timer code never gets to the chooser; a
        // start value of false would look like success.
        bool second_click_stored = true;
        // The click below does not return while the modal chooser is open, so the code that looks
        // at the chooser has to be scheduled beforehand. The timer fires inside the chooser's own
        // event loop. Capturing the locals by reference is fine, as they live until the click has
        // returned.
        QTimer::singleShot(0, this, [&] {
            auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            title = chooser->windowTitle();
            initial = chooser->currentColor().name();
            // A second click while the chooser is open does nothing (the queued answer stays unused).
            native_dialogs::queue_color_answer(u"#999999"_s);
            d->ui().text_color_button->click();
            // A queued answer is stored before click() returns, so if the second click had got
            // through, TEXT_COLOR would already be there.
            second_click_stored = f.app->settings().contains("TEXT_COLOR");
            chooser->setCurrentColor(QColor(0xab, 0xcd, 0xef));
            chooser->accept();
        });
        d->ui().bg_color_button->click();
        QCOMPARE(title, u"色を選択"_s);
        QCOMPARE(initial, u"#000000"_s);
        QVERIFY(!second_click_stored);
        // Only the button clicked first gets the colour; the components ab, cd and ef come back as
        // lower-case #abcdef.
        QCOMPARE(f.app->settings().text("BG_COLOR"), u"#abcdef"_s);
        QCOMPARE(d->ui().bg_color_button->property("color").toString(), u"#abcdef"_s);
        QVERIFY(!*f.app->context().picker_active);
    }

    // Changes every choice away from its fallback, so that each saved value must come from the
    // widget. The duplicate check and the three text boxes are saved by the same button and have
    // tests of their own below.
    void save_stores_seven_keys_trimmed() {
        PostingFixture f;
        PostingDialog* d = open_dialog(f);
        QTest::mouseClick(d->ui().publish_button, Qt::LeftButton);
        QTest::mouseClick(d->ui().ai_mode_button, Qt::LeftButton);
        d->ui().width_field->setText(u" 640 "_s);
        // U+3000 is the full-width space that Japanese input methods produce. It has to be trimmed
        // like an ASCII space, and so does the line break.
        d->ui().height_field->setText(u"\u3000480\n"_s);
        d->ui().prompt_text->setPlainText(u"  夕焼けの海 \n\n"_s);
        QTest::mouseClick(d->ui().overlay_box, Qt::LeftButton);
        QTest::mouseClick(d->ui().transparent_box, Qt::LeftButton);
        // Puts an old text and colour in place, so the checks after the save prove that both were
        // replaced.
        d->ui().status_line->set_status(u"old"_s, u"red"_s);
        d->ui().save_button->click();

        QCOMPARE(d->ui().status_line->text(), u"✅ 投稿設定を保存しました"_s);
        QCOMPARE(d->ui().status_line->color(), u"blue"_s);
        const Json saved = Json::parse(read_bytes(f.path(u"config.json"_s)).toStdString());
        QCOMPARE(saved.at("LAST_WP_STATUS").get<std::string>(), std::string("publish"));
        QCOMPARE(saved.at("LAST_WP_IMG_MODE").get<std::string>(), std::string("ai"));
        // The sizes are saved as trimmed text, not as numbers, which is what lets an empty or odd
        // entry survive until the next opening.
        QCOMPARE(saved.at("IMG_WIDTH").get<std::string>(), std::string("640"));
        QCOMPARE(saved.at("IMG_HEIGHT").get<std::string>(), std::string("480"));
        QCOMPARE(saved.at("LAST_IMG_PROMPT").get<std::string>(), std::string("夕焼けの海"));
        // Both boxes were clicked once: the overlay starts on and ends false, the transparent
        // background starts off and ends true. The type is checked too, because the text "false"
        // would be a different value in the file.
        QVERIFY(saved.at("USE_OVERLAY").is_boolean() && !saved.at("USE_OVERLAY").get<bool>());
        QVERIFY(saved.at("BG_TRANSPARENT").is_boolean() && saved.at("BG_TRANSPARENT").get<bool>());

        window_of(d)->close();
        PostingDialog* again = open_dialog(f);
        QVERIFY(again->ui().publish_button->isChecked());
        QVERIFY(again->ui().ai_mode_button->isChecked());
        QVERIFY(!again->ui().overlay_box->isChecked());
        QCOMPARE(again->ui().width_field->text(), u"640"_s);
    }

    void post_without_an_article() {
        PostingFixture f;
        PostingDialog* d = open_dialog(f);
        d->ui().post_button->click();
        QCOMPARE(d->ui().status_line->text(), u"❌ 記事ファイルが未選択です"_s);
        QCOMPARE(d->ui().status_line->color(), u"red"_s);
        // The post button saves the settings before it looks at the article, so the file is
        // written even though the post is refused.
        QVERIFY(config_text(f).contains(u"\"LAST_WP_STATUS\": \"draft\""_s));
        // The refusal comes before any worker starts, and it shows only in the status line, not in
        // the log.
        QCOMPARE(workers_running(), 0);
        QVERIFY(f.messages().isEmpty());
    }

    void browse_field_takes_the_answer_and_cancel_empties_it() {
        PostingFixture f;
        PostingDialog* d = open_dialog(f);
        native_dialogs::queue_open_file_answer(u"/pics/a b.png"_s);
        d->ui().image_path->button()->click();
        QCOMPARE(d->ui().image_path->entry()->text(), u"/pics/a b.png"_s);
        QCOMPARE(d->ui().image_path->button()->text(), u"参照"_s);
        // Cancelling here clears the earlier path, while cancelling the colour chooser keeps the
        // earlier colour. An empty path means no file is chosen.
        native_dialogs::queue_open_file_answer(QString());
        d->ui().image_path->button()->click();
        QCOMPARE(d->ui().image_path->entry()->text(), QString());
    }

    void run_gets_the_dialog_values_as_typed() {
        // The post waits until the second click's run has ended.
        std::mutex mutex;
        // These are declared before the server, so they outlive it and a request handler can still
        // use them while the server is being taken down.
        std::condition_variable released;
        bool release = false;
        // May be called more than once: the test calls it midway, and the guard calls it again at
        // the end of the scope.
        const auto let_go = [&] {
            {
                // The flag is set under the same mutex the waiting handler uses, so the handler
                // cannot check the flag, miss the notification and then go to sleep.
                std::lock_guard lock(mutex);
                release = true;
            }
            released.notify_all();
        };
        ScriptedHttpServer server([&](const RecordedRequest& request) {
            if (request.method == "POST" && request.path == "/wp-json/wp/v2/posts") {
                std::unique_lock lock(mutex);
                // The condition is checked before waiting, so a post arriving after the release
                // passes straight through. The limit of 30 seconds keeps a broken test from
                // hanging for good, and is longer than the 20 seconds allowed below for the
                // refused run to end.
                released.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
            }
            return accepting_site()(request);
        });
        // The order of declaration matters: the release guard comes after the server and the
        // fixture, so it is destroyed first and frees the held post before either is taken down. A
        // shared_ptr built with a deleter calls it even for a null pointer, which is what makes
        // the guard work.
        PostingFixture f;
        // Also when the test fails part-way.
        const std::shared_ptr<void> release_at_exit(nullptr, [&](void*) { let_go(); });
        f.use_site(QString::fromStdString(server.base_url()), u"editor"_s, u"pw"_s);
        f.write_article(u"articles_3.txt"_s, "Title\nbody");
        f.app->settings().set("LAST_POSTED_ID", "2");
        PostingDialog* d = open_dialog(f);
        QTest::mouseClick(d->ui().future_button, Qt::LeftButton);
        // The odd spacing, the plus sign and the short year are deliberate; the expected date
        // further down shows what becomes of each.
        d->ui().year_field->setText(u"25 "_s);
        d->ui().month_list->setCurrentText(u" 4"_s);
        d->ui().day_list->setCurrentText(u"+9"_s);
        d->ui().hour_list->setCurrentText(u"7"_s);
        d->ui().minute_list->setCurrentText(u"0"_s);
        QTest::mouseClick(d->ui().select_mode_button, Qt::LeftButton);
        d->ui().image_path->entry()->setText(u"  "_s); // names nothing: no image, no line about it
        d->ui().post_button->click();
        // Two quick clicks: two runs, and one post; the run that comes second to the title is
        // refused while the other is posting it.
        d->ui().post_button->click();
        // The button stays usable during a run, so the dialog does not prevent double posts. The
        // run itself has to, by refusing a title that is being posted.
        QVERIFY(d->ui().post_button->isEnabled());
        // One worker left means the refused run has ended while the other is still held at the
        // server. Letting the post go earlier could end the first run before the second reached
        // the title, and then nothing would be refused.
        QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 1, 20000);
        let_go();
        WAIT_FOR_POSTING_RUNS(f);
        QCOMPARE(
            f.messages()
                .filter(
                    u"⚠️ [WP] 同じタイトルの記事を別の投稿処理が投稿中のため、投稿を取りやめました: Title"_s)
                .size(),
            1);

        std::vector<RecordedRequest> posts;
        // The server also records the searches the runs make, so only the requests that create a
        // post are counted.
        for (const RecordedRequest& request : server.requests()) {
            if (request.method == "POST" && request.path == "/wp-json/wp/v2/posts")
                posts.push_back(request);
        }
        QCOMPARE(posts.size(), 1u);
        const Json body = Json::parse(posts[0].body);
        QCOMPARE(body.at("status").get<std::string>(), std::string("future"));
        // Month, day, hour and minute are read as numbers and padded to two digits: " 4" gives 04,
        // "+9" gives 09, 7 gives 07 and 0 gives 00. The year is passed on as typed, so "25 " keeps
        // its space.
        QCOMPARE(body.at("date").get<std::string>(), std::string("25 -04-09T07:00:00"));
        QVERIFY(!body.contains("featured_media"));
        // Only the run that posted shows a result box; the refused one leaves just its log line.
        QCOMPARE(f.boxes.size(), 1u);
        QCOMPARE(f.app->settings().text("LAST_POSTED_ID"), u"3"_s);
        // The status line still holds the message from saving on the click. The outcome of a run
        // is reported by box and log, not here.
        QCOMPARE(d->ui().status_line->text(), u"✅ 投稿設定を保存しました"_s);
    }

    void ai_run_gets_the_size_and_prompt_trimmed() {
        ScriptedHttpServer server(accepting_site());
        PostingFixture f;
        AiFakes ai(f);
        f.use_site(QString::fromStdString(server.base_url()), u"editor"_s, u"pw"_s);
        f.write_article(u"articles_1.txt"_s, "Lake\nbody");
        // Makes articles_1.txt the next article, so it is preselected without touching the list.
        f.app->settings().set("LAST_POSTED_ID", "0");
        PostingDialog* d = open_dialog(f);
        QTest::mouseClick(d->ui().ai_mode_button, Qt::LeftButton);
        // The entries carry a tab, a full-width space and line breaks around the values. The
        // request must hold the plain numbers 512 and 288, so the run reads the trimmed text as
        // integers.
        d->ui().width_field->setText(u" 512\t"_s);
        d->ui().height_field->setText(u"\u3000288 "_s);
        d->ui().prompt_text->setPlainText(u"\n  misty morning  \n"_s);
        QTest::mouseClick(d->ui().overlay_box, Qt::LeftButton); // off
        d->ui().post_button->click();
        WAIT_FOR_POSTING_RUNS(f);

        const auto generations = ai.swarm.requests_to("POST", "/API/GenerateText2Image");
        QCOMPARE(generations.size(), 1u);
        const Json generation = Json::parse(generations[0].body);
        QCOMPARE(generation.at("width").get<int>(), 512);
        QCOMPARE(generation.at("height").get<int>(), 288);
        // The article's title comes before the trimmed prompt, both inside fixed wording.
        // Left-over blanks or line breaks from the prompt field would show up here.
        QCOMPARE(ai.generation_prompts(),
                 QStringList{u"masterpiece, best quality, Lake, misty morning, professional illustration"_s});
        QCOMPARE(f.posted_ids(), QList<long long>{9});
    }

    // The run must own everything it needs: the window is closed right after the click, yet the
    // post is sent, its ID recorded and the result box shown.
    void run_outlives_its_dialog() {
        ScriptedHttpServer server(accepting_site());
        PostingFixture f;
        f.use_site(QString::fromStdString(server.base_url()), u"editor"_s, u"pw"_s);
        f.write_article(u"articles_1.txt"_s, "Title\nbody");
        f.app->settings().set("LAST_POSTED_ID", "0");
        PostingDialog* d = open_dialog(f);
        d->ui().post_button->click();
        window_of(d)->close();
        // Closing frees the way for another opening at once, without waiting for the run.
        QVERIFY(!f.app->is_wizard_open);
        WAIT_FOR_POSTING_RUNS(f);
        QCOMPARE(f.posted_ids(), QList<long long>{9});
        QCOMPARE(f.boxes.size(), 1u);
    }

    void post_from_the_dialog_to_the_real_site() {
        REQUIRE_TEST_WORDPRESS(wordpress);
        PostingFixture f;
        f.use_site(wordpress);
        // The site keeps what earlier runs left there, so title and category need names that
        // cannot match an older post or category.
        const QString title = unique_name(u"ダイアログから"_s);
        const QString category = unique_name(u"カテゴリ"_s);
        f.write_table({{u"31"_s, category, u"海"_s, QString()}});
        f.write_article(u"articles_30.txt"_s, "older");
        f.write_article(u"articles_31.txt"_s, (title + u"\n<p>本文</p>"_s).toUtf8());
        // Both article files exist; the stored ID 30 is what makes 31 the preselected one.
        f.app->settings().set("LAST_POSTED_ID", "30");
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString chosen = f.path(u"chosen.png"_s);
        QVERIFY(image.save(chosen));

        PostingDialog* d = open_dialog(f);
        QCOMPARE(d->ui().article_picker->currentText(), u"articles_31.txt"_s);
        QTest::mouseClick(d->ui().publish_button, Qt::LeftButton);
        d->ui().year_field->setText(u"2024"_s);
        d->ui().month_list->setCurrentText(u"2"_s);
        // 29 February exists in 2024, so the site accepts the date as it is and can return it
        // unchanged. It lies in the past, which fits publishing at once.
        d->ui().day_list->setCurrentText(u"29"_s);
        d->ui().hour_list->setCurrentText(u"8"_s);
        d->ui().minute_list->setCurrentText(u"30"_s);
        QTest::mouseClick(d->ui().select_mode_button, Qt::LeftButton);
        native_dialogs::queue_open_file_answer(chosen);
        d->ui().image_path->button()->click();
        QTest::mouseClick(d->ui().overlay_box, Qt::LeftButton); // no title banner
        d->ui().post_button->click();
        WAIT_FOR_POSTING_RUNS(f);

        QCOMPARE(f.posted_ids().size(), 1);
        // The edit context is asked for because it returns the title as stored, under raw. The
        // default view holds only the rendered title, where characters may have been changed for
        // HTML.
        const Json post =
            wordpress.get(QStringLiteral("/wp/v2/posts/%1").arg(f.posted_ids()[0]), {{"context", "edit"}});
        QCOMPARE(QString::fromStdString(post.at("title").at("raw").get<std::string>()), title);
        QCOMPARE(post.at("status").get<std::string>(), std::string("publish"));
        QCOMPARE(post.at("date").get<std::string>(), std::string("2024-02-29T08:30:00"));
        QCOMPARE(post.at("categories").size(), 1u);
        // The site gives uploads a positive ID; 0 would mean that the post has no picture.
        QVERIFY(post.at("featured_media").get<long long>() > 0);
        QCOMPARE(f.app->settings().text("LAST_POSTED_ID"), u"31"_s);
        QCOMPARE(f.boxes.size(), 1u);
        QCOMPARE(f.boxes[0].text, u"投稿完了: "_s + title);
        // Once the run and its box are done, the window must not be left above all others.
        QVERIFY(!is_stay_on_top(f.window));

        // The next opening shows the new ID and expects the article after it.
        window_of(d)->close();
        PostingDialog* again = open_dialog(f);
        QCOMPARE(again->ui().previous_id_label->text(), u"前回投稿ID: 31"_s);
        QCOMPARE(again->ui().next_id_label->text(), u"今回投稿予定ID: (未作成)"_s);
    }

    void series_and_duplicate_check_controls() {
        PostingFixture f;
        PostingDialog* d = open_dialog(f);
        QCOMPARE(d->ui().series_box->text(), u"連続予約投稿"_s);
        QVERIFY(!d->ui().series_box->isChecked());
        QCOMPARE(d->ui().series_count->accessibleName(), u"件数"_s);
        QCOMPARE(d->ui().series_interval->accessibleName(), u"間隔"_s);
        QCOMPARE(d->ui().series_unit->accessibleName(), u"間隔の単位"_s);
        QCOMPARE(items(d->ui().series_unit), (QStringList{u"時間"_s, u"日"_s}));
        QCOMPARE(d->ui().series_unit->currentText(), u"日"_s);
        QCOMPARE(d->ui().series_count->minimum(), 1);
        QCOMPARE(d->ui().series_interval->minimum(), 1);
        QCOMPARE(d->ui().duplicate_box->text(), u"重複チェック"_s);
        QVERIFY(d->ui().duplicate_box->isChecked());
        // Below the date row, above the thumbnail settings; the rows scroll, so the post button
        // can be brought into the window.
        QWidget* window = window_of(d);
        // The rows have different parents inside the scroll area, so their own y values cannot be
        // compared. Mapping them to the window gives one common scale.
        const auto y_of = [window](QWidget* w) { return w->mapTo(window, QPoint(0, 0)).y(); };
        QVERIFY(y_of(d->ui().series_box) > y_of(d->ui().minute_list));
        QVERIFY(y_of(d->ui().duplicate_box) > y_of(d->ui().series_box));
        QVERIFY(y_of(d->ui().overlay_box) > y_of(d->ui().duplicate_box));
        auto* rows = window->findChild<QScrollArea*>();
        QVERIFY(rows);
        // The rows may be taller than the window. After scrolling, the whole button has to fit, so
        // its top and its bottom edge are both checked.
        rows->ensureWidgetVisible(d->ui().post_button);
        QVERIFY(y_of(d->ui().post_button) >= 0);
        QVERIFY(y_of(d->ui().post_button) + d->ui().post_button->height() <= window->height());

        QTest::mouseClick(d->ui().duplicate_box, Qt::LeftButton);
        d->ui().save_button->click();
        QVERIFY(config_text(f).contains(u"\"WP_DUPLICATE_CHECK\": false"_s));
        window->close();
        // The box is ticked when nothing is stored, so finding it clear after reopening proves
        // that the stored false was read.
        QVERIFY(!open_dialog(f)->ui().duplicate_box->isChecked());
    }

    void a_series_from_the_dialog() {
        ScriptedHttpServer server(accepting_site());
        PostingFixture f;
        f.use_site(QString::fromStdString(server.base_url()), u"editor"_s, u"pw"_s);
        // Five articles, of which 2 counts as posted. A series of three from 3 must take 3, 4 and
        // 5 and leave 6 alone, so running on too far would be noticed.
        for (int id = 2; id <= 6; ++id)
            f.write_article(u"articles_%1.txt"_s.arg(id), u"記事 %1\nbody"_s.arg(id).toUtf8());
        f.app->settings().set("LAST_POSTED_ID", "2");
        PostingDialog* d = open_dialog(f);
        QCOMPARE(d->ui().article_picker->currentText(), u"articles_3.txt"_s);
        QTest::mouseClick(d->ui().series_box, Qt::LeftButton);
        d->ui().series_count->setValue(3);
        d->ui().series_interval->setValue(12);
        d->ui().series_unit->setCurrentIndex(0); // hours
        // A series that starts in the past is refused, so the start is set far ahead.
        d->ui().year_field->setText(u"2099"_s);
        d->ui().month_list->setCurrentText(u"1"_s);
        d->ui().day_list->setCurrentText(u"1"_s);
        d->ui().hour_list->setCurrentText(u"6"_s);
        d->ui().minute_list->setCurrentText(u"30"_s);
        d->ui().post_button->click();
        WAIT_FOR_POSTING_RUNS(f);

        QStringList sent;
        for (const RecordedRequest& request : server.requests()) {
            if (request.method == "POST" && request.path == "/wp-json/wp/v2/posts") {
                const Json body = Json::parse(request.body);
                sent << QString::fromStdString(body.at("title").get<std::string>() + " " +
                                               body.at("status").get<std::string>() + " " +
                                               body.at("date").get<std::string>());
            }
        }
        // Each post is 12 hours after the one before: 06:30, then 18:30, then 06:30 on the next
        // day, which checks the change of date as well. The status is future although the dialog
        // was left on draft, so a series sets it by itself.
        QCOMPARE(sent,
                 (QStringList{u"記事 3 future 2099-01-01T06:30:00"_s, u"記事 4 future 2099-01-01T18:30:00"_s,
                              u"記事 5 future 2099-01-02T06:30:00"_s}));
        // One box sums up the whole series; three separate ones would have to be closed one by
        // one.
        QCOMPARE(f.boxes.size(), 1u);
        QCOMPARE(f.boxes[0].text,
                 u"予約投稿完了: 3件\n記事 3（2099-01-01 06:30）\n記事 4（2099-01-01 18:30）\n"
                 u"記事 5（2099-01-02 06:30）"_s);
        // The last ID moves to the end of the series, so the next opening goes on with article 6.
        QCOMPARE(f.app->settings().text("LAST_POSTED_ID"), u"5"_s);
        // The check was made for each, since the box is ticked: three searches.
        int searches = 0;
        for (const RecordedRequest& request : server.requests())
            searches += request.method == "GET" && request.path == "/wp-json/wp/v2/posts";
        QCOMPARE(searches, 3);
    }

    void a_series_that_cannot_start_data() {
        QTest::addColumn<bool>("past");
        QTest::addColumn<QString>("refusal");
        // The refusal text stays empty in this row and is filled in by the test, where the date it
        // quotes is set.
        QTest::newRow("the date row as it opens: now") << true << QString();
        QTest::newRow("more than the articles left")
            << false << u"❌ 連続予約投稿: 選択した記事から数えて 2件しかありません（件数: 3）。"_s;
    }
    void a_series_that_cannot_start() {
        QFETCH(bool, past);
        QFETCH(QString, refusal);
        PostingFixture f;
        // The date row has no seconds and opens at 06:07:00, which is 30 seconds before this
        // moment. That is enough for an untouched row to count as past.
        const QDateTime now(QDate(2031, 4, 5), QTime(6, 7, 30));
        f.clock.set_now(
            std::chrono::system_clock::time_point(std::chrono::milliseconds(now.toMSecsSinceEpoch())));
        f.write_article(u"articles_1.txt"_s, "T\nbody");
        f.write_article(u"articles_2.txt"_s, "U\nbody");
        f.app->settings().set("LAST_POSTED_ID", "0");
        PostingDialog* d = open_dialog(f);
        QTest::mouseClick(d->ui().series_box, Qt::LeftButton);
        if (past)
            refusal =
                u"❌ 連続予約投稿: 投稿日時 2031-04-05 06:07 が過去です。未来の日時を指定してください。"_s;
        else
            d->ui().year_field->setText(u"2099"_s);
        // The count is left at its starting value of 3. In the second row the series starts at
        // article 1 and only two articles are there, so it is refused as a whole instead of
        // posting two.
        d->ui().post_button->click();
        QCOMPARE(d->ui().status_line->text(), refusal);
        QCOMPARE(d->ui().status_line->color(), u"red"_s);
        // Unlike the missing article, this refusal goes to the log as well as to the status line,
        // and no worker is started for it.
        QCOMPARE(f.messages(), QStringList{refusal});
        QCOMPARE(workers_running(), 0);
    }

    // A fresh settings store and the dialog left alone: the body is the one posts have always
    // had, byte for byte, the model is never asked, and a picture the run uploaded gets the title
    // as its alternative text in a request of its own.
    void defaults_send_the_body_as_before_data() {
        // The two modes differ in where the picture comes from. A chosen file is uploaded, gets ID
        // 77 and is then given its alternative text; existing media, ID 12, is only referred to,
        // and its own text must not be overwritten.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("alt_text"); // the media update's body; empty: none sent
        QTest::newRow("chosen file")
            << u"select"_s
            << QByteArray(
                   R"({"title":"箱根の温泉","content":"<p>本文</p>","status":"draft","categories":[101,102],)"
                   R"("tags":[103],"date":"2025-03-07T09:05:00","featured_media":77})")
            << QByteArray(R"({"alt_text":"箱根の温泉"})");
        QTest::newRow("existing media")
            << u"default"_s
            << QByteArray(
                   R"({"title":"箱根の温泉","content":"<p>本文</p>","status":"draft","categories":[101,102],)"
                   R"("tags":[103],"date":"2025-03-07T09:05:00","featured_media":12})")
            << QByteArray();
    }
    void defaults_send_the_body_as_before() {
        QFETCH(QString, mode);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, alt_text);
        FinishingSite site;
        PostingFixture f;
        // Stands in for the model so that a question to it would be recorded; the check for no
        // chats below depends on this.
        AiFakes ai(f);
        f.use_site(site.url(), u"editor"_s, u"pw"_s);
        // The default mode uses this name to find the existing picture. The other mode must ignore
        // it and send 77.
        f.app->settings().set("DEFAULT_THUMBNAIL", "logo.png");
        f.write_table({{u"4"_s, u"旅行 温泉"_s, u"箱根"_s, u"日帰り"_s}});
        // The title comes from the heading without its tags, and the heading is taken out of the
        // content, so it does not appear twice in the post.
        f.write_article(u"articles_4.txt"_s, "<h1>箱根の温泉</h1>\n<p>本文</p>");
        PostingDialog* d = pick_article(f, u"articles_4.txt"_s);
        QVERIFY(d);
        set_date(d);
        if (mode == u"select"_s) {
            QTest::mouseClick(d->ui().select_mode_button, Qt::LeftButton);
            d->ui().image_path->entry()->setText(write_bytes(f.path(u"photo.png"_s), rendered_picture()));
        }
        d->ui().post_button->click();
        WAIT_FOR_POSTING_RUNS(f);

        const auto posts = site.requests("POST", "/wp-json/wp/v2/posts");
        QCOMPARE(posts.size(), 1u);
        // Compared as bytes, not as parsed JSON, so a changed order of keys, an added empty field
        // or escaped Japanese text fails as well.
        QCOMPARE(QByteArray::fromStdString(posts[0].body), body);
        QVERIFY(chats(ai.llm).empty());
        const auto updates = site.requests("POST", "/wp-json/wp/v2/media/77");
        QCOMPARE(updates.size(), alt_text.isEmpty() ? 0u : 1u);
        if (!alt_text.isEmpty())
            QCOMPARE(QByteArray::fromStdString(updates[0].body), alt_text);
        QVERIFY(site.requests("POST", "/wp-json/wp/v2/media/12").empty());
        // isHidden() asks whether the label itself was hidden, so the answer does not depend on
        // whether the window is on the screen.
        QVERIFY(d->ui().post_texts_label->isHidden());
        // With the slug and excerpt boxes off, the log must not mention either feature, not even
        // to say that it was left out.
        for (const QString& message : f.messages())
            QVERIFY2(!message.contains(u"スラッグ"_s) && !message.contains(u"抜粋"_s), qPrintable(message));
        QCOMPARE(f.posted_ids(), QList<long long>{500});
    }

    void check_boxes_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("on_at_first");
        // The first two boxes start off and the alternative text starts on. This matches the test
        // above, where an untouched dialog asks the model nothing but still sends an alternative
        // text for its upload.
        QTest::newRow("english slug")
            << u"english_slug"_s << u"英語スラッグ"_s << u"WP_ENGLISH_SLUG"_s << false;
        QTest::newRow("excerpt") << u"excerpt"_s << u"抜粋を生成"_s << u"WP_GENERATE_EXCERPT"_s << false;
        QTest::newRow("alt text") << u"alt_text"_s << u"代替テキスト"_s << u"WP_IMAGE_ALT_TEXT"_s << true;
    }
    void check_boxes() {
        QFETCH(QString, box);
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(bool, on_at_first);
        PostingFixture f;
        PostingDialog* d = open_posting_dialog(f);
        QVERIFY(d);
        QCheckBox* check = box_named(d, box);
        QCOMPARE(check->text(), label);
        QCOMPARE(check->accessibleName(), label);
        QCOMPARE(check->isChecked(), on_at_first);
        // One click turns the box away from its starting state, so both the file and the reopened
        // dialog must show the opposite value. A box that was not saved would come back in its
        // starting state.
        QTest::mouseClick(check, Qt::LeftButton);
        d->ui().save_button->click();
        const Json saved = Json::parse(read_bytes(f.path(u"config.json"_s)).toStdString());
        QVERIFY(saved.at(key.toStdString()).is_boolean());
        QCOMPARE(saved.at(key.toStdString()).get<bool>(), !on_at_first);
        qobject_cast<QWidget*>(d->parent())->close();
        PostingDialog* again = open_posting_dialog(f);
        QVERIFY(again);
        QCOMPARE(box_named(again, box)->isChecked(), !on_at_first);
    }
};

// Supplies a main() with a QApplication, which the widgets need. The class is declared in a source
// file and not in a header, so its generated moc code has to be included after it.
QTEST_MAIN(TestPostingDialog)
#include "tst_posting_dialog.moc"
