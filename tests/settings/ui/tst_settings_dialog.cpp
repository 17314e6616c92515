/*
 * Works the settings dialog as a person would, with clicks, keys, wheel turns and scripted chooser
 * answers, then checks the fields, config.json, the log and the main window. Apart from the
 * late-keyring test, which runs the dialog in a helper process, the tests open it through the
 * settings button of an AppFixture of their own. The model lists are filled by background walks,
 * so a test either waits until no walk is running or holds the walks at a gate to see the dialog
 * in between. Chooser hooks are shared by the whole process and cleared after each test.
 */
#include "support/app_fixture.h"
#include "support/outside_programs.h"
#include "support/private_keyring.h"
#include "support/silent_credential_store.h"

#include "platform/credential_store.h"
#include "settings/background_discovery.h"
#include "settings/ui/settings_dialog.h"
#include "settings/ui/wheel_anywhere_body.h"
#include "shell/browse_field.h"
#include "shell/native_dialogs.h"
#include "shell/wizard_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Compared with the end of a log line, since the line begins with a prefix that closes with "] ".
const QString saved_line = u"⚙ 設定を保存しました"_s;

// True once every model walk has handed its names to the UI thread.
bool walks_handed_over() {
    // qWaitFor runs the event loop, which the walks need to deliver their names; a plain sleep
    // would block them. It is true at once when no walk is running, and false after 20 seconds.
    return QTest::qWaitFor([] { return model_walks_running() == 0; }, 20000);
}

// Opens the dialog; its model walks may still be under way.
WizardWindow* open_dialog_now(AppFixture& f) {
    QTest::mouseClick(f.window->settings_button, Qt::LeftButton);
    const auto dialogs = f.window->findChildren<WizardWindow*>(Qt::FindDirectChildrenOnly);
    // Anything but exactly one dialog gives null, so a second window, or an old one not yet
    // destroyed, shows up as a failure. A test that reopens the dialog must first wait until the
    // old window is gone.
    return dialogs.size() == 1 ? dialogs.first() : nullptr;
}

// Opens the dialog and waits until its model lists are filled.
WizardWindow* open_dialog(AppFixture& f) {
    WizardWindow* dialog = open_dialog_now(f);
    // A walk that does not end also gives null, so the caller's single check of the result covers
    // both a failed opening and a stuck walk.
    return walks_handed_over() ? dialog : nullptr;
}

// Accepts null, so the result of open_dialog can be passed straight in. The object found belongs
// to the window and is destroyed with it, so the pointer must not be used after the dialog has
// gone.
SettingsDialog* handlers(QWidget* dialog) {
    return dialog ? dialog->findChild<SettingsDialog*>() : nullptr;
}

QStringList choices(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The walks are judged by names alone, so one byte of content is enough. The names must be
// relative, because QDir::filePath returns an absolute one unchanged and the file would land
// outside root.
void make_files(const QString& root, const QStringList& files) {
    for (const QString& file : files) {
        const QString path = QDir(root).filePath(file);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        write_bytes(path, "x");
    }
}

// One turn of the wheel over the middle of `widget`. Each carries its own time stamp, as the
// events of a real wheel do.
void turn_wheel(QWidget* widget, int delta) {
    // Static, so time keeps rising across calls and tests: the first turn is stamped 1016, the
    // next 1032.
    static quint64 timestamp = 1000;
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    // The pixel delta stays empty, so only the angle delta counts. Qt measures it in eighths of a
    // degree, which makes 120 one notch of a common mouse; a positive value turns away from the
    // user.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    event.setTimestamp(timestamp += 16);
    // sendEvent delivers before it returns, so the scroll bar can be read right after the call and
    // the event may live on the stack.
    QApplication::sendEvent(widget, &event);
}

// A stored value as text, to compare; "<...>" marks a value that is not text or is absent.
QString value_of(const Json& config, const char* key) {
    // The check must come first, since reading a missing key from a const object is undefined.
    // Thanks to the marks, a stored empty text, a missing key ("<absent>") and a number such as 42
    // ("<42>") stay distinct in a comparison.
    if (!config.contains(key))
        return u"<absent>"_s;
    const Json& value = config[key];
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : u"<"_s + QString::fromStdString(value.dump()) + u">"_s;
}

Json saved_config(const AppFixture& f) {
    // With exceptions off, a broken or empty file gives a discarded value, for which contains() is
    // false. Its keys then read as "<absent>", and the test fails on a comparison instead of an
    // exception.
    return Json::parse(read_bytes(f.path(u"config.json"_s)).toStdString(), nullptr, false);
}

// Picks a folder with the field's chooser and waits until the lists have been refreshed.
void choose_folder(BrowseField* field, const QString& answer) {
    // The answer must be queued before the click, because the click asks for it at once. An empty
    // answer stands for a cancelled chooser.
    native_dialogs::queue_directory_answer(answer);
    QTest::mouseClick(field->button(), Qt::LeftButton);
    // On a timeout QVERIFY leaves only this helper; the calling test is marked as failed but goes
    // on to its next line.
    QVERIFY(walks_handed_over());
}

// Holds every model walk on its own thread, at its start, until the test lets its folder go.
class WalkGate {
public:
    // Must be built before the walks it is meant to hold are started, since a walk meets the gate
    // only at its start.
    WalkGate() {
        // The walks hold the state, so one still on its way to the gate never meets a gone one.
        set_model_walk_gate([state = m_state](const QString& folder) { state->hold(folder); });
    }
    ~WalkGate() {
        // The hook goes first, so that new walks pass freely, and then the waiting ones are let
        // go. A test that fails halfway thus leaves no walk waiting for its time limit.
        set_model_walk_gate({});
        m_state->release(QString(), true);
    }

    // UI thread: true once `count` walks wait at the gate.
    bool wait_until_held(qsizetype count) { return m_state->wait_until_held(count); }
    QStringList held() const { return m_state->held(); }
    // Lets go of walks of exactly this folder text; others stay held.
    void release(const QString& folder) { m_state->release(folder, false); }
    // The flag opens the gate here; the folder text plays no part.
    void release_all() { m_state->release(QString(), true); }

private:
    struct State {
        // Guards the three fields below, which the walk threads and the UI thread both use.
        std::mutex mutex;
        std::condition_variable changed;
        // One entry for each waiting walk, so a folder walked for both Ollama and SwarmUI is
        // listed twice and counts as two.
        QStringList held_folders;
        // Entries are not taken out again: a folder released before its walk arrives lets that
        // walk through, and later walks of it too.
        QStringList released;
        bool all_open = false;

        void hold(const QString& folder) {
            std::unique_lock lock(mutex);
            // The walk announces itself before it waits, which wakes a test blocked in
            // wait_until_held. The wait gives up the mutex meanwhile, so other walks can arrive
            // and the test can release them.
            held_folders.append(folder);
            changed.notify_all();
            // Bounded, so that a walk made on the UI thread shows as a failure, not a hang.
            changed.wait_for(lock, std::chrono::seconds(20),
                             [&] { return all_open || released.contains(folder); });
            // Also reached after the time limit, so the list names only walks that are still
            // waiting. removeOne leaves the entry of another walk of the same folder in place.
            held_folders.removeOne(folder);
        }
        bool wait_until_held(qsizetype count) {
            std::unique_lock lock(mutex);
            // Blocks the UI thread without running its event loop. That works because walks reach
            // the gate on their own threads; one made on the UI thread would not be there to be
            // counted.
            return changed.wait_for(lock, std::chrono::seconds(20),
                                    [&] { return held_folders.size() >= count; });
        }
        QStringList held() {
            std::lock_guard lock(mutex);
            return held_folders;
        }
        void release(const QString& folder, bool all) {
            std::lock_guard lock(mutex);
            released.append(folder);
            // Once open, the gate stays open: a later release of a single folder does not close it
            // again.
            all_open = all_open || all;
            // Walks and the test wait on the same condition variable for different things, so all
            // are woken and each checks its own condition.
            changed.notify_all();
        }
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

bool have_session_bus() {
    // A variable that is set but empty counts as no bus.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// Runs `answer` with the real file chooser once it shows, from inside its own event loop.
void when_a_chooser_shows(QObject* context, std::function<void(QFileDialog*)> answer) {
    // The click that opens the chooser does not return until the chooser closes, so the answer has
    // to come from a timer that fires inside that nested loop. It must therefore be set up before
    // the click.
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, answer] {
        // Until a file chooser is the active modal window, the timer simply tries again 5 ms
        // later.
        if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Deleted later rather than at once, because the lambda now running belongs to this
            // timer's connection. It is stopped before the answer runs, since the answer may
            // process events and a second timeout would answer twice.
            poll->deleteLater();
            poll->stop();
            answer(chooser);
        }
    });
    poll->start(5);
}

} // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, failed ones included. An
    // answer left in the queue would otherwise be given to the next test's chooser.
    void cleanup() { native_dialogs::clear_test_hooks(); }

    void first_start_shows_the_defaults_and_saves_empty_models() {
        AppFixture f;
        // The QPointer turns null when the window is destroyed, which the last line of the test
        // waits for.
        QPointer<WizardWindow> window = open_dialog(f);
        SettingsDialog* d = handlers(window);
        QVERIFY(d);
        QCOMPARE(window->windowTitle(), u"詳細設定"_s);
        QCOMPARE(window->size(), QSize(500, 850));
        QCOMPARE(d->wordpress_url->text(), QString());
        QCOMPARE(d->ollama_url->text(), u"http://localhost:11434"_s);
        QCOMPARE(d->swarm_url->text(), u"http://127.0.0.1:7801"_s);
        QCOMPARE(d->app_password->echoMode(), QLineEdit::Password);
        // With no model folder set, the lists have neither entries nor a text to show.
        for (QComboBox* list : {d->model_csv, d->model_html, d->swarm_model}) {
            QCOMPARE(list->count(), 0);
            QCOMPARE(shown_text(list), QString());
        }
        QCOMPARE(choices(d->ai_service_type), (QStringList{u"Ollama"_s, u"LM Studio"_s}));
        QCOMPARE(d->ai_service_type->currentText(), u"LM Studio"_s);

        QTest::mouseClick(d->save_button, Qt::LeftButton);
        const Json saved = saved_config(f);
        // An empty text has to be written: a key left out would read as "<absent>" and fail here.
        QCOMPARE(value_of(saved, "MODEL_CSV"), QString());
        QCOMPARE(value_of(saved, "MODEL_HTML"), QString());
        QCOMPARE(value_of(saved, "SWARM_MODEL"), QString());
        QCOMPARE(value_of(saved, "AI_SERVICE_TYPE"), u"LM Studio"_s);
        QVERIFY(f.log_lines().last().endsWith(u"] "_s + saved_line));
        QVERIFY(!f.app->is_wizard_open);
        // The open flag falls within the click, but the window is destroyed later by the event
        // loop, hence the retry.
        QTRY_VERIFY(!window);
    }

    void every_row_carries_its_text_font_and_name() {
        AppFixture f;
        QWidget* window = open_dialog(f);
        SettingsDialog* d = handlers(window);
        QVERIFY(d);
        // Style sheets take effect when a widget is polished, which normally happens on showing.
        // Reading font() before that could give the unstyled font.
        window->ensurePolished();
        for (QWidget* child : window->findChildren<QWidget*>())
            child->ensurePolished();

        QStringList titles;
        for (const QGroupBox* group : window->findChildren<QGroupBox*>())
            titles << group->title();
        // findChildren goes through the children in their order, so this list pins the order of
        // the groups as well as their titles.
        QCOMPARE(titles, (QStringList{u" 🌐 WordPress設定 "_s, u" 🤖 Ollama 設定 "_s,
                                      u" 🚀 LM Studio 設定 "_s, u" 🎨 SwarmUI (画像生成) "_s}));
        const QStringList colours{u"#2196F3"_s, u"#4CAF50"_s, u"#673AB7"_s, u"#FF9800"_s};
        const auto groups = window->findChildren<QGroupBox*>();
        // The comparison of titles above has made sure that there are four groups, so the index
        // stays within the four colours; colour i belongs to title i.
        for (int i = 0; i < groups.size(); ++i) {
            QVERIFY(groups[i]->styleSheet().contains(colours[i]));
            QCOMPARE(groups[i]->font().family(), u"MS Gothic"_s);
            QVERIFY(groups[i]->font().bold());
            QCOMPARE(groups[i]->font().pointSize(), 10);
        }

        // Every entry and list is named after its label, in the order of the rows.
        const QStringList labels{u"サイトURL"_s,
                                 u"ユーザー名"_s,
                                 u"アプリパスワード"_s,
                                 u"デフォルト画像パス"_s,
                                 u"Ollama URL"_s,
                                 u"モデルフォルダ (manifests/.../library)"_s,
                                 u"CSV生成用モデル"_s,
                                 u"HTML生成用モデル"_s,
                                 u"LM Studio API URL"_s,
                                 u"使用モデル名 (LM Studioでロード中の名称)"_s,
                                 u"LM Studio 起動パス (LM Studio.exe)"_s,
                                 u"使用するAIサービスを選択"_s,
                                 u"SwarmUI URL"_s,
                                 u"モデルフォルダ (Models/Stable-Diffusion)"_s,
                                 u"使用するモデルファイル"_s,
                                 u"起動バッチ (launch-windows.bat)"_s};
        // Must stay in step with the labels above: sixteen of each, in the same order. The
        // accessible name is what a screen reader announces for a field that has no text of its
        // own.
        const QList<QWidget*> fields{d->wordpress_url,
                                     d->username,
                                     d->app_password,
                                     d->default_thumbnail,
                                     d->ollama_url,
                                     d->ollama_model_dir->entry(),
                                     d->model_csv,
                                     d->model_html,
                                     d->lmstudio_url,
                                     d->lmstudio_model,
                                     d->lmstudio_exe_path->entry(),
                                     d->ai_service_type,
                                     d->swarm_url,
                                     d->swarm_model_dir->entry(),
                                     d->swarm_model,
                                     d->swarm_bat_path->entry()};
        QStringList names;
        for (const QWidget* field : fields)
            names << field->accessibleName();
        QCOMPARE(names, labels);
        QStringList label_texts;
        for (const QLabel* label : window->findChildren<QLabel*>())
            label_texts << label->text();
        QCOMPARE(label_texts, labels);
        // The sixteen rows are twelve entries and four lists. An editable list would bring a line
        // edit of its own and raise the first count.
        QCOMPARE(window->findChildren<QLineEdit*>().size(), 12);
        QCOMPARE(window->findChildren<QComboBox*>().size(), 4);

        // Gives null for an unknown text, and the callers use the result unchecked. They rely on
        // the comparison of label_texts above having shown that each of these labels exists.
        const auto label = [&](const QString& text) {
            for (QLabel* candidate : window->findChildren<QLabel*>())
                if (candidate->text() == text)
                    return candidate;
            return static_cast<QLabel*>(nullptr);
        };
        // The group title's font stays with the title.
        QVERIFY(!label(u"サイトURL"_s)->font().bold());
        // Qt passes a widget's font on to its children, so a label with the application's family
        // shows that the group's font did not reach it.
        QCOMPARE(label(u"サイトURL"_s)->font().family(), QApplication::font().family());
        // Positions 5 and 13 are the two model folder rows and position 11 is the service chooser.
        // Of these three labels, the chooser's alone is bold.
        for (const QString& folder : {labels[5], labels[13]}) {
            QCOMPARE(label(folder)->font().family(), u"MS Gothic"_s);
            QCOMPARE(label(folder)->font().pointSize(), 9);
            QVERIFY(!label(folder)->font().bold());
        }
        QCOMPARE(label(labels[11])->font().family(), u"MS Gothic"_s);
        QCOMPARE(label(labels[11])->font().pointSize(), 9);
        QVERIFY(label(labels[11])->font().bold());

        // An editable list would let the person type a model that no folder holds. What the
        // wheel_proof mark stands for is tested by behaviour in the wheel tests below.
        for (QComboBox* list : window->findChildren<QComboBox*>()) {
            QVERIFY(!list->isEditable());
            QVERIFY(list->property("wheel_proof").toBool());
        }
        for (BrowseField* field :
             {d->ollama_model_dir, d->lmstudio_exe_path, d->swarm_model_dir, d->swarm_bat_path})
            QCOMPARE(field->button()->text(), u"選択"_s);

        QCOMPARE(d->save_button->text(), u"💾 設定を保存"_s);
        QVERIFY(d->save_button->styleSheet().contains(u"#4CAF50"_s));
        QVERIFY(d->save_button->styleSheet().contains(u"white"_s));
        QCOMPARE(d->save_button->font().family(), u"MS Gothic"_s);
        QVERIFY(d->save_button->font().bold());
        // At least three lines of text high, measured with the button's own font, so the check
        // holds for whatever font the system puts in place of MS Gothic.
        QVERIFY(d->save_button->minimumHeight() >= 3 * QFontMetrics(d->save_button->font()).lineSpacing());
    }

    void entries_open_with_their_stored_values() {
        AppFixture f;
        // Stored before the dialog is opened, because it fills its entries on opening. The two
        // model folders do not exist: their walks find nothing, yet the entries must still show
        // the stored paths.
        f.app->settings().set_many({{"WORDPRESS_URL", "https://blog.example"},
                                    {"USERNAME", "editor"},
                                    {"APP_PASSWORD", "abcd efgh"},
                                    {"DEFAULT_THUMBNAIL", "既定.png"},
                                    {"LMSTUDIO_URL", "http://127.0.0.1:1234"},
                                    {"LMSTUDIO_MODEL", "qwen"},
                                    {"LMSTUDIO_EXE_PATH", "/opt/lm"},
                                    {"SWARM_BAT_PATH", "/opt/swarm.sh"},
                                    {"OLLAMA_MODEL_DIR", "/none"},
                                    {"SWARM_MODEL_DIR", "/none2"}});
        SettingsDialog* d = handlers(open_dialog(f));
        QVERIFY(d);
        QCOMPARE(d->wordpress_url->text(), u"https://blog.example"_s);
        QCOMPARE(d->username->text(), u"editor"_s);
        QCOMPARE(d->app_password->text(), u"abcd efgh"_s);
        QVERIFY(d->app_password->displayText() != d->app_password->text()); // masked
        QCOMPARE(d->default_thumbnail->text(), u"既定.png"_s);
        QCOMPARE(d->lmstudio_url->text(), u"http://127.0.0.1:1234"_s);
        QCOMPARE(d->lmstudio_model->text(), u"qwen"_s);
        QCOMPARE(d->lmstudio_exe_path->entry()->text(), u"/opt/lm"_s);
        QCOMPARE(d->swarm_bat_path->entry()->text(), u"/opt/swarm.sh"_s);
        QCOMPARE(d->ollama_model_dir->entry()->text(), u"/none"_s);
        QCOMPARE(d->swarm_model_dir->entry()->text(), u"/none2"_s);
    }

    void stored_models_are_selected_else_the_first() {
        AppFixture f;
        QTemporaryDir ollama;
        QTemporaryDir swarm;
        make_files(ollama.path(), {u"modelA/7b"_s, u"modelA/latest"_s, u"Beta/latest"_s});
        make_files(swarm.path(),
                   {u"a.safetensors"_s, u"sub/b.safetensors"_s, u"c.ckpt"_s, u"D.SAFETENSORS"_s});
        // Covers a hit and a miss together: modelA:latest is third in its list and gets selected,
        // gone:1 is in no list and gives way to the first name, Beta:latest, and sub/b.safetensors
        // is the second of its own list.
        f.app->settings().set_many({{"OLLAMA_MODEL_DIR", ollama.path().toStdString()},
                                    {"SWARM_MODEL_DIR", swarm.path().toStdString()},
                                    {"MODEL_CSV", "modelA:latest"},
                                    {"MODEL_HTML", "gone:1"},
                                    {"SWARM_MODEL", "sub/b.safetensors"}});
        SettingsDialog* d = handlers(open_dialog(f));
        QVERIFY(d);
        const QStringList ollama_names{u"Beta:latest"_s, u"modelA:7b"_s, u"modelA:latest"_s};
        QCOMPARE(choices(d->model_csv), ollama_names);
        QCOMPARE(choices(d->model_html), ollama_names);
        QCOMPARE(d->model_csv->currentText(), u"modelA:latest"_s);
        QCOMPARE(d->model_html->currentText(), u"Beta:latest"_s);
        QCOMPARE(choices(d->swarm_model), (QStringList{u"a.safetensors"_s, u"sub/b.safetensors"_s}));
        QCOMPARE(d->swarm_model->currentText(), u"sub/b.safetensors"_s);
    }

    void a_folder_pick_brings_back_the_stored_model() {
        AppFixture f;
        QTemporaryDir first;
        QTemporaryDir second;
        // One folder serves both kinds of walk: the Ollama lists also get x.safetensors and
        // y.safetensors, while the SwarmUI list gets those two alone.
        make_files(first.path(), {u"modelA/7b"_s, u"Beta/latest"_s, u"x.safetensors"_s, u"y.safetensors"_s});
        make_files(second.path(), {u"c/1"_s, u"d/2"_s, u"z.safetensors"_s});
        f.app->settings().set_many({{"OLLAMA_MODEL_DIR", first.path().toStdString()},
                                    {"SWARM_MODEL_DIR", first.path().toStdString()},
                                    {"MODEL_CSV", "modelA:7b"},
                                    {"MODEL_HTML", "not:here"},
                                    {"SWARM_MODEL", "y.safetensors"}});
        SettingsDialog* d = handlers(open_dialog(f));
        QVERIFY(d);
        QCOMPARE(d->model_csv->currentText(), u"modelA:7b"_s);

        // The person chooses other models, then picks the same folder again.
        d->model_csv->setCurrentIndex(d->model_csv->findText(u"Beta:latest"_s));
        d->model_html->setCurrentIndex(d->model_html->findText(u"modelA:7b"_s));
        d->swarm_model->setCurrentIndex(d->swarm_model->findText(u"x.safetensors"_s));
        // The pick must look up the stored names afresh. Had it kept the choices made just above,
        // CSV would stay at Beta:latest and SwarmUI at x.safetensors.
        choose_folder(d->ollama_model_dir, first.path());
        choose_folder(d->swarm_model_dir, first.path());
        QCOMPARE(d->model_csv->currentText(), u"modelA:7b"_s);
        QCOMPARE(d->model_html->currentText(), u"Beta:latest"_s); // the stored one is not there: the first
        QCOMPARE(d->swarm_model->currentText(), u"y.safetensors"_s);

        // A folder without the stored models: the first names.
        choose_folder(d->ollama_model_dir, second.path());
        choose_folder(d->swarm_model_dir, second.path());
        QCOMPARE(d->ollama_model_dir->entry()->text(), second.path());
        // The stored modelA:7b is not among these, so both Ollama lists fall back to c:1.
        QCOMPARE(choices(d->model_csv), (QStringList{u"c:1"_s, u"d:2"_s, u"z.safetensors"_s}));
        QCOMPARE(d->model_csv->currentText(), u"c:1"_s);
        QCOMPARE(d->model_html->currentText(), u"c:1"_s);
        QCOMPARE(d->swarm_model->currentText(), u"z.safetensors"_s);
        // Picking changes nothing in the store.
        QCOMPARE(f.app->settings().text("OLLAMA_MODEL_DIR"), first.path());
        // The store still holds the first folder and its model, although the dialog now shows
        // others; storing is left to the save button.
        QCOMPARE(f.app->settings().text("MODEL_CSV"), u"modelA:7b"_s);
    }

    void a_cancelled_folder_chooser_keeps_the_shown_models() {
        AppFixture f;
        QTemporaryDir ollama;
        make_files(ollama.path(), {u"modelA/7b"_s, u"Beta/latest"_s});
        f.app->settings().set_many(
            {{"OLLAMA_MODEL_DIR", ollama.path().toStdString()}, {"MODEL_CSV", "modelA:7b"}});
        SettingsDialog* d = handlers(open_dialog(f));
        QVERIFY(d);
        // No name is stored for HTML here, so this unsaved choice is the sole source of the text
        // that must survive the cancelled chooser.
        d->model_html->setCurrentIndex(d->model_html->findText(u"modelA:7b"_s));
        // Cancelling empties the folder entry. The lists lose their entries with it but go on
        // showing the names they showed before.
        choose_folder(d->ollama_model_dir, QString());
        QCOMPARE(d->ollama_model_dir->entry()->text(), QString());
        QCOMPARE(d->model_csv->count(), 0);
        QCOMPARE(d->model_html->count(), 0);
        QCOMPARE(shown_text(d->model_csv), u"modelA:7b"_s);
        QCOMPARE(shown_text(d->model_html), u"modelA:7b"_s);

        QTest::mouseClick(d->save_button, Qt::LeftButton);
        const Json saved = saved_config(f);
        QCOMPARE(value_of(saved, "OLLAMA_MODEL_DIR"), QString());
        QCOMPARE(value_of(saved, "MODEL_CSV"), u"modelA:7b"_s);
        // Saving takes the shown text even though the list has no entries, so the choice made
        // before the cancelled chooser is stored.
        QCOMPARE(value_of(saved, "MODEL_HTML"), u"modelA:7b"_s);
    }

    void a_list_without_models_keeps_the_stored_one() {
        // With no folder set, saving other settings must not blank the stored models.
        AppFixture f;
        f.app->settings().set_many(
            {{"MODEL_CSV", "llama3:8b"}, {"MODEL_HTML", "gemma:2b"}, {"SWARM_MODEL", "sd.safetensors"}});
        SettingsDialog* d = handlers(open_dialog(f));
        QVERIFY(d);
        // The stored name is shown without being an entry of the list, which is why the count and
        // the shown text are checked apart.
        QCOMPARE(d->model_csv->count(), 0);
        QCOMPARE(shown_text(d->model_csv), u"llama3:8b"_s);
        d->wordpress_url->setText(u"https://new.example"_s);
        QTest::mouseClick(d->save_button, Qt::LeftButton);
        const Json saved = saved_config(f);
        // Shows that the save took place; without this, untouched model keys would prove nothing.
        QCOMPARE(value_of(saved, "WORDPRESS_URL"), u"https://new.example"_s);
        QCOMPARE(value_of(saved, "MODEL_CSV"), u"llama3:8b"_s);
        QCOMPARE(value_of(saved, "MODEL_HTML"), u"gemma:2b"_s);
        QCOMPARE(value_of(saved, "SWARM_MODEL"), u"sd.safetensors"_s);
    }

    void save_stores_exactly_sixteen_keys_trimmed() {
        AppFixture f;
        QTemporaryDir ollama;
        QTemporaryDir swarm;
        // A model name with blanks of its own is stored as shown.
        make_files(ollama.path(), {u" spaced /tag"_s, u"llama3/8b"_s});
        make_files(swarm.path(), {u"sd.safetensors"_s});
        SettingsStore& settings = f.app->settings();
        // Keys the dialog has no field for, among them a number and a boolean, which must come
        // through the save with value and type unchanged.
        settings.set_many({{"LAST_PROMPT", "keep me"}, {"MY_OWN_KEY", 42}, {"USE_OVERLAY", false}});
        QVERIFY(!f.app->save_config_to_file());
        // The file as it stood before the dialog; the expected result is built from this copy.
        const Json before = saved_config(f);

        QPointer<WizardWindow> window = open_dialog(f);
        SettingsDialog* d = handlers(window);
        QVERIFY(d);
        // Holds U+3000, the ideographic space, which trimming limited to ASCII blanks would leave
        // behind. Blanks within a value, as in "qwen 7b", must stay.
        const QString pad = u" \u3000\t"_s;
        const QMap<std::string, QString> typed{{"WORDPRESS_URL", u"https://blog.example/"_s},
                                               {"USERNAME", u"editor"_s},
                                               {"APP_PASSWORD", u"abcd EFGH 1234"_s},
                                               {"OLLAMA_URL", u"http://localhost:11435"_s},
                                               {"SWARM_URL", u"http://127.0.0.1:7802"_s},
                                               {"LMSTUDIO_URL", u"http://127.0.0.1:1235"_s},
                                               {"LMSTUDIO_MODEL", u"qwen 7b"_s},
                                               {"LMSTUDIO_EXE_PATH", u"/opt/lm studio/lm"_s},
                                               {"SWARM_BAT_PATH", u"/opt/swarm/launch.sh"_s},
                                               {"DEFAULT_THUMBNAIL", u"既定の画像.png"_s}};
        // Needs the same keys as typed: for a key missing here, operator[] would give a null
        // pointer in the loop below.
        const QMap<std::string, QLineEdit*> entries{{"WORDPRESS_URL", d->wordpress_url},
                                                    {"USERNAME", d->username},
                                                    {"APP_PASSWORD", d->app_password},
                                                    {"OLLAMA_URL", d->ollama_url},
                                                    {"SWARM_URL", d->swarm_url},
                                                    {"LMSTUDIO_URL", d->lmstudio_url},
                                                    {"LMSTUDIO_MODEL", d->lmstudio_model},
                                                    {"LMSTUDIO_EXE_PATH", d->lmstudio_exe_path->entry()},
                                                    {"SWARM_BAT_PATH", d->swarm_bat_path->entry()},
                                                    {"DEFAULT_THUMBNAIL", d->default_thumbnail}};
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            entries[it.key()]->setText(pad + it.value() + u"\n "_s);
        choose_folder(d->ollama_model_dir, ollama.path());
        choose_folder(d->swarm_model_dir, swarm.path());
        // Padded after the walk has filled the lists, so the folder was walked under its plain
        // path and only the saving has to trim it.
        d->ollama_model_dir->entry()->setText(u"\u3000"_s + ollama.path() + u" "_s);
        // Works only once the list is filled: for a missing name findText gives -1, which would
        // clear the choice.
        d->model_csv->setCurrentIndex(d->model_csv->findText(u" spaced :tag"_s));
        d->model_html->setCurrentIndex(d->model_html->findText(u"llama3:8b"_s));
        d->ai_service_type->setCurrentIndex(d->ai_service_type->findText(u"Ollama"_s));

        QTest::mouseClick(d->save_button, Qt::LeftButton);

        Json expected = before;
        // Nine of the ten typed values go to the file. With the six keys set below and the
        // password, which is kept elsewhere, they make up the sixteen.
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            if (it.key() != "APP_PASSWORD")
                expected[it.key()] = it.value().toStdString();
        expected["OLLAMA_MODEL_DIR"] = ollama.path().toStdString();
        expected["SWARM_MODEL_DIR"] = swarm.path().toStdString();
        expected["MODEL_CSV"] = " spaced :tag";
        expected["MODEL_HTML"] = "llama3:8b";
        expected["AI_SERVICE_TYPE"] = "Ollama";
        expected["SWARM_MODEL"] = "sd.safetensors";
        const Json saved = saved_config(f);
        // Both sides keep their keys in order, so comparing the text also catches a key that
        // moved, one too many or one lost. The indent puts each key on its own line, which makes a
        // difference easy to read.
        QCOMPARE(QString::fromStdString(saved.dump(1)), QString::fromStdString(expected.dump(1)));
        QVERIFY(!saved.contains("APP_PASSWORD"));
        // Searches the raw bytes too, in case the password was written under another key.
        QVERIFY(!read_bytes(f.path(u"config.json"_s)).contains("EFGH"));
        // The password is not in the file but can still be read from the running settings, trimmed
        // at its ends and with its inner blanks kept.
        QCOMPARE(settings.text("APP_PASSWORD"), u"abcd EFGH 1234"_s);

        QVERIFY(f.log_lines().last().endsWith(u"] "_s + saved_line));
        QVERIFY(!f.app->is_wizard_open);
        // The main window takes over the new service from the save itself, without a restart.
        QCOMPARE(f.window->ai_status_label->text(), u"現在のAI: 🦙 Ollama モード"_s);
        QTRY_VERIFY(!window);
    }

    void the_password_goes_to_the_credential_store() {
        if (!have_session_bus())
            QSKIP("needs a session bus with a Secret Service (the test command provides one)");
        // The process id keeps runs side by side out of each other's entries in the shared
        // keyring.
        const QString service = u"tandrel-settings-%1"_s.arg(QCoreApplication::applicationPid());
        // Declared before the fixture, which is given its address; locals are destroyed in reverse
        // order, so the store outlives the fixture.
        platform::CredentialStore credentials(service);
        AppFixture f(&credentials);
        SettingsDialog* d = handlers(open_dialog(f));
        QVERIFY(d);
        d->app_password->setText(u"\u3000 xxxx yyyy zzzz \n"_s);
        QTest::mouseClick(d->save_button, Qt::LeftButton);
        QVERIFY(f.log_lines().last().endsWith(saved_line));
        // The blanks around the password are gone, the U+3000 among them, but the two between its
        // parts stay.
        QCOMPARE(credentials.read(u"APP_PASSWORD"_s).value, std::optional<QString>(u"xxxx yyyy zzzz"_s));
        QVERIFY(!read_bytes(f.path(u"config.json"_s)).contains("yyyy"));
        // The keyring outlasts this process, so the test password is overwritten with an empty
        // value.
        QVERIFY(credentials.write(u"APP_PASSWORD"_s, {}).ok);
    }

    // The store answers after the dialog's brief wait, as a locked keyring does that the person
    // unlocks while the dialog is open; the password field showed the empty stand-in meanwhile.
    void a_late_credential_store_answer_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("answered");
        QTest::addColumn<QString>("stored_after");
        const QString stored = u"stored secret"_s;
        // The field opens empty and takes the late answer, since nobody has typed into it.
        QTest::newRow("the field takes the answer") << u"untouched"_s << QString() << stored << stored;
        // The empty field means "not known yet" here, so saving it must not replace the stored
        // password with nothing.
        QTest::newRow("saved before the dialog heard it")
            << u"save-at-once"_s << QString() << QString() << stored;
        // What the person typed wins: the late answer may neither replace it in the field nor
        // remain in the store after saving.
        QTest::newRow("typed while the store was silent")
            << u"typed=typed secret"_s << u"typed secret"_s << u"typed secret"_s << u"typed secret"_s;
    }
    void a_late_credential_store_answer() {
        QFETCH(QString, how);
        QFETCH(QString, opened);
        QFETCH(QString, answered);
        QFETCH(QString, stored_after);
        // A keyring of its own can be held up without stalling other programs that use the
        // session's keyring.
        PrivateKeyring keyring;
        QVERIFY2(keyring.error().isEmpty(), qPrintable(keyring.error()));
        QProcessEnvironment env = keyring.environment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        QTemporaryDir dir;
        const QString program = test_binary(u"password_dialog_scenario"_s);
        // A first run stores the password while the keyring still answers. It has to end before
        // hold(), or the seeding itself would wait for the silent store.
        QCOMPARE(run_helper(u"password_dialog_scenario"_s, {dir.path(), u"seed=stored secret"_s}, env),
                 QStringList{u"seeded"_s});

        // Held before the program starts, so the dialog's first question already meets silence.
        keyring.hold();
        QProcess scenario;
        scenario.setProcessEnvironment(env);
        scenario.start(program, {dir.path(), how});
        // The dialog is open, having given up waiting for the store; now the store answers.
        QVERIFY(scenario.waitForReadyRead(60000));
        // Both sides are trimmed because an empty password leaves "opened: " with a blank at its
        // end.
        QCOMPARE(QString::fromUtf8(scenario.readLine()).trimmed(), (u"opened: "_s + opened).trimmed());
        // Must come after the first line has been read, as that line is the sign that the dialog
        // opened without the store's answer.
        keyring.go_on();
        QVERIFY(scenario.waitForFinished(60000));
        // The "opened" line has been read already; these are the lines printed from then on.
        const QStringList lines =
            QString::fromUtf8(scenario.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        const QString all = lines.join(u'\n');
        QVERIFY2(lines.contains(u"answered: "_s + answered), qPrintable(all));
        // value(0) gives an empty text when there is no log line, so the check fails cleanly
        // instead of reading past the end of the list.
        QVERIFY2(lines.filter(u"log: "_s).value(0).endsWith(u"] "_s + saved_line), qPrintable(all));
        QVERIFY2(lines.contains(u"store holds: "_s + stored_after), qPrintable(all));
        // Both the stored and the typed password contain "secret", so one search covers all rows.
        QVERIFY(!read_bytes(dir.filePath(u"config.json"_s)).contains("secret"));
    }

    void the_close_box_stores_nothing() {
        AppFixture f;
        QTemporaryDir ollama;
        make_files(ollama.path(), {u"m/1"_s});
        QPointer<WizardWindow> window = open_dialog(f);
        SettingsDialog* d = handlers(window);
        QVERIFY(d);
        // Keys and values are copied before anything is edited, to be compared one by one after
        // the close.
        const std::vector<std::string> keys = f.app->settings().keys();
        std::vector<QString> values;
        for (const std::string& key : keys)
            values.push_back(f.app->settings().text(key));
        d->wordpress_url->setText(u"https://changed.example"_s);
        d->app_password->setText(u"secret"_s);
        // Index 0 is Ollama while LM Studio is the default, so a choice that leaked into the
        // settings would show in the status line at the end.
        d->ai_service_type->setCurrentIndex(0);
        choose_folder(d->ollama_model_dir, ollama.path());
        QCOMPARE(d->model_csv->currentText(), u"m:1"_s);

        window->close();
        QVERIFY(!f.app->is_wizard_open);
        QTRY_VERIFY(!window);
        // No config file has been written in this test, so a mere rewrite of unchanged values on
        // closing would be noticed as well.
        QVERIFY(!QFileInfo::exists(f.path(u"config.json"_s)));
        QCOMPARE(f.app->settings().keys(), keys);
        for (std::size_t i = 0; i < keys.size(); ++i)
            QCOMPARE(f.app->settings().text(keys[i]), values[i]);
        QVERIFY(!f.log_lines().join(u'\n').contains(saved_line));
        QCOMPARE(f.window->ai_status_label->text(), u"現在のAI: 🔬 LM Studio モード"_s);
    }

    void a_service_that_is_neither_choice_is_kept() {
        AppFixture f;
        f.app->settings().set("AI_SERVICE_TYPE", "ollama ");
        SettingsDialog* d = handlers(open_dialog(f));
        QVERIFY(d);
        // The match is exact: the small first letter and the trailing blank make this value differ
        // from "Ollama", so no entry is selected, yet the value stays visible.
        QCOMPARE(d->ai_service_type->currentIndex(), -1);
        QCOMPARE(shown_text(d->ai_service_type), u"ollama "_s);
        QTest::mouseClick(d->save_button, Qt::LeftButton);
        QCOMPARE(value_of(saved_config(f), "AI_SERVICE_TYPE"), u"ollama "_s);
        // Two blanks stand before the last word, one from the stored value and one from the
        // label's own wording.
        QCOMPARE(f.window->ai_status_label->text(), u"現在のAI: 🔬 ollama  モード"_s);
    }

    void the_wheel_scrolls_the_dialog_from_anywhere_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("units");
        // Units are steps of the scroll bar. Turning towards the user gives a negative delta and
        // moves the view down, so -120 expects +1.
        QTest::newRow("entry, a notch towards the user") << u"entry"_s << -120 << 1;
        QTest::newRow("entry, a notch away") << u"entry"_s << 120 << -1;
        QTest::newRow("entry, two notches away") << u"entry"_s << 240 << -2;
        // Only whole notches count, rounded towards zero: 119 gives none and -239 gives one, not
        // two.
        QTest::newRow("entry, less than a notch") << u"entry"_s << 119 << 0;
        QTest::newRow("entry, almost two notches") << u"entry"_s << -239 << 1;
        QTest::newRow("the dialog's scroll bar") << u"scroll bar"_s << -120 << 1;
        QTest::newRow("the save button") << u"save"_s << 120 << -1;
        // Over a list the wheel does nothing at all: the list keeps its choice and the dialog does
        // not scroll either.
        QTest::newRow("CSV model list") << u"csv list"_s << -120 << 0;
        QTest::newRow("SwarmUI model list") << u"swarm list"_s << 120 << 0;
        QTest::newRow("service chooser") << u"service"_s << -120 << 0;
        // Turning over the main window moves the open dialog as well, not just turning over the
        // dialog itself.
        QTest::newRow("main window's log") << u"main log"_s << -120 << 1;
        QTest::newRow("main window's status line") << u"main status"_s << 120 << -1;
    }
    void the_wheel_scrolls_the_dialog_from_anywhere() {
        QFETCH(QString, target);
        QFETCH(int, delta);
        QFETCH(int, units);
        AppFixture f;
        QTemporaryDir models;
        make_files(models.path(), {u"a/1"_s, u"b/2"_s, u"c/3"_s, u"x.safetensors"_s, u"y.safetensors"_s});
        // b:2 has neighbours on both sides in its list, so a turn that reached the list would
        // change the choice in either direction.
        f.app->settings().set_many({{"OLLAMA_MODEL_DIR", models.path().toStdString()},
                                    {"SWARM_MODEL_DIR", models.path().toStdString()},
                                    {"MODEL_CSV", "b:2"}});
        f.window->move(0, 0);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window));
        QPointer<WizardWindow> window = open_dialog(f);
        SettingsDialog* d = handlers(window);
        QVERIFY(d);
        // The smaller window leaves part of the content out of view and so gives the scroll bar a
        // range to move in.
        window->resize(500, 400); // the person may make it smaller
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QScrollBar* bar = d->body->verticalScrollBar();
        const int unit = d->body->unit();
        QCOMPARE(unit, d->body->viewport()->height() / 10);
        // The rows move the bar from 3 units to between 1 and 5. A range of at least 6 units makes
        // sure that no result is cut off at an end and passes by accident.
        QVERIFY2(bar->maximum() >= 6 * unit,
                 qPrintable(u"range %1, unit %2"_s.arg(bar->maximum()).arg(unit)));
        bar->setValue(3 * unit);

        const QMap<QString, QWidget*> targets{{u"entry"_s, d->wordpress_url},
                                              {u"scroll bar"_s, bar},
                                              {u"save"_s, d->save_button},
                                              {u"csv list"_s, d->model_csv},
                                              {u"swarm list"_s, d->swarm_model},
                                              {u"service"_s, d->ai_service_type},
                                              {u"main log"_s, f.window->log_view->viewport()},
                                              {u"main status"_s, f.window->ai_status_label}};
        QWidget* over = targets.value(target);
        QVERIFY(over);
        turn_wheel(over, delta);
        // For example, two notches away from the user give (3 - 2) units, and one notch towards
        // the user gives (3 + 1).
        QCOMPARE(bar->value(), (3 + units) * unit);
        // Pickers keep their choice under the wheel.
        QCOMPARE(d->model_csv->currentText(), u"b:2"_s);
        QCOMPARE(d->swarm_model->currentText(), u"x.safetensors"_s);
        QCOMPARE(d->ai_service_type->currentText(), u"LM Studio"_s);
    }

    void small_wheel_steps_add_up_to_notches_data() {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("units");
        // 4 × 30 = 120 makes one notch away from the user, hence -1.
        QTest::newRow("a notch in four touchpad steps") << QList<int>{30, 30, 30, 30} << -1;
        QTest::newRow("three steps short of a notch") << QList<int>{-40, -40, -39} << 0;
        // The sums run -100, -200, which gives one notch and leaves -80, and then -120, which
        // gives the second.
        QTest::newRow("two notches in steps") << QList<int>{-100, -100, -40} << 2;
        // After -180 one notch is spent and -60 is left; the last -60 completes the second.
        // Dropping the rest after each notch would give just one.
        QTest::newRow("what is left counts towards the next notch") << QList<int>{-90, -90, -60} << 2;
        // The sum is -180: one notch is spent and -60 stays over, not enough for another.
        QTest::newRow("a mouse notch after steps") << QList<int>{-60, -120} << 1;
        QTest::newRow("mouse notches alone") << QList<int>{120, 120, -120} << -1;
        // Steps left from one direction do not swallow the beginning of a turn the other way.
        QTest::newRow("a turn back starts afresh") << QList<int>{100, -100, -20} << 1;
    }
    // In the row that turns back, the leftover 100 is dropped when the direction changes, so -100
    // and -20 make a full notch. Had it been kept, the sum would be -20 and the dialog would not
    // move.
    void small_wheel_steps_add_up_to_notches() {
        QFETCH(QList<int>, deltas);
        QFETCH(int, units);
        AppFixture f;
        QPointer<WizardWindow> window = open_dialog(f);
        SettingsDialog* d = handlers(window);
        QVERIFY(d);
        window->resize(500, 400);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QScrollBar* bar = d->body->verticalScrollBar();
        const int unit = d->body->unit();
        // Starts away from the top, so that turns in either direction have room to show.
        bar->setValue(3 * unit);
        for (int delta : deltas)
            turn_wheel(d->wordpress_url, delta);
        QCOMPARE(bar->value(), (3 + units) * unit);
    }

    void closing_removes_the_wheel_binding_data() {
        QTest::addColumn<bool>("by_save");
        QTest::newRow("close box") << false;
        QTest::newRow("save") << true;
    }
    void closing_removes_the_wheel_binding() {
        QFETCH(bool, by_save);
        AppFixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window));
        QPointer<WizardWindow> window = open_dialog(f);
        SettingsDialog* d = handlers(window);
        QVERIFY(d);
        // Watched through a QPointer, which shows whether the object itself is gone and not just
        // out of use.
        QPointer<QObject> binding = d->body->wheel_binding();
        QVERIFY(binding);
        if (by_save)
            QTest::mouseClick(d->save_button, Qt::LeftButton);
        else
            window->close();
        // The binding is checked after the window is gone, without a retry, so it may not outlive
        // the window.
        QTRY_VERIFY(!window);
        QVERIFY(!binding);
        turn_wheel(f.window->log_view->viewport(), -120); // reaches nothing of the closed dialog

        // A new dialog has one binding only: a notch scrolls it by one unit, not two.
        window = open_dialog(f);
        d = handlers(window);
        QVERIFY(d);
        window->resize(500, 400);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        turn_wheel(f.window->ai_status_label, -120);
        // A fresh dialog starts at the top, so the bar's value is exactly the distance scrolled.
        QCOMPARE(d->body->verticalScrollBar()->value(), d->body->unit());
    }

    void a_chooser_that_answers_after_closing_is_ignored_data() {
        QTest::addColumn<bool>("destroyed");
        // A closed dialog is hidden at once and destroyed once the chooser's event loop is over.
        QTest::newRow("closed") << false;
        QTest::newRow("closed and destroyed") << true;
    }
    void a_chooser_that_answers_after_closing_is_ignored() {
        QFETCH(bool, destroyed);
        AppFixture f;
        QTemporaryDir models;
        make_files(models.path(), {u"m/1"_s});
        QPointer<WizardWindow> window = open_dialog(f);
        SettingsDialog* d = handlers(window);
        QVERIFY(d);
        // These are QPointers because in the "destroyed" row the widgets are gone by the time the
        // checks run.
        QPointer<QLineEdit> folder = d->ollama_model_dir->entry();
        folder->setText(u"/typed/before"_s);
        QPointer<QComboBox> csv_list = d->model_csv;
        // While the chooser is open, the person closes the dialog; then the chooser answers.
        native_dialogs::while_next_chooser_is_open([&] {
            window->close();
            if (destroyed)
                QTRY_VERIFY(!window);
        });
        // Both the action during the chooser and its answer are set up before the click, which
        // uses them at once.
        native_dialogs::queue_directory_answer(models.path());
        // In the "destroyed" row d is already dangling when this call returns, so the checks below
        // go through the QPointers alone.
        d->ollama_model_dir->button()->click();

        // The answer went nowhere: no walk started, and a closed dialog not yet gone is as the
        // person left it.
        QCOMPARE(model_walks_running(), 0);
        // Confirms that each row really met its own case: the window still there in one, gone in
        // the other.
        QCOMPARE(!window, destroyed);
        if (!destroyed) {
            QVERIFY(!window->isVisible());
            QCOMPARE(folder->text(), u"/typed/before"_s);
            QCOMPARE(csv_list->count(), 0);
        }
        QVERIFY(!f.app->is_wizard_open);
        QTRY_VERIFY(!window);
        // The picked folder must not have reached the settings by way of the late answer.
        QCOMPARE(f.app->settings().text("OLLAMA_MODEL_DIR"), QString());
        // A new dialog opens as usual.
        SettingsDialog* again = handlers(open_dialog(f));
        QVERIFY(again);
        QCOMPARE(again->ollama_model_dir->entry()->text(), QString());
        QCOMPARE(again->model_csv->count(), 0);
    }

    // A walk holds neither the opening nor the person: the lists keep the stored models until
    // it ends.
    void model_folders_are_walked_beside_the_dialog() {
        AppFixture f;
        QTemporaryDir models;
        make_files(models.path(), {u"a/1"_s, u"b/2"_s, u"x.safetensors"_s, u"y.safetensors"_s});
        f.app->settings().set_many({{"OLLAMA_MODEL_DIR", models.path().toStdString()},
                                    {"SWARM_MODEL_DIR", models.path().toStdString()},
                                    {"MODEL_CSV", "b:2"},
                                    {"SWARM_MODEL", "y.safetensors"}});
        // Set up before the dialog opens, since opening starts the walks.
        WalkGate gate;
        // open_dialog would wait here for walks that the gate is holding, and give null after its
        // time limit.
        QPointer<WizardWindow> window = open_dialog_now(f);
        SettingsDialog* d = handlers(window);
        QVERIFY(d);
        // The Ollama and the SwarmUI walk of the same folder, counted as two. Both Ollama lists
        // are filled from the one walk.
        QVERIFY(gate.wait_until_held(2));
        // The dialog takes input while both walks are held.
        QTest::keyClicks(d->wordpress_url, u"https://blog.example"_s);
        QCoreApplication::processEvents();
        QCOMPARE(d->wordpress_url->text(), u"https://blog.example"_s);
        for (QComboBox* list : {d->model_csv, d->model_html, d->swarm_model})
            QCOMPARE(list->count(), 0);
        QCOMPARE(shown_text(d->model_csv), u"b:2"_s);
        QCOMPARE(shown_text(d->swarm_model), u"y.safetensors"_s);

        gate.release_all();
        QVERIFY(walks_handed_over());
        QCOMPARE(choices(d->model_csv),
                 (QStringList{u"a:1"_s, u"b:2"_s, u"x.safetensors"_s, u"y.safetensors"_s}));
        QCOMPARE(d->model_csv->currentText(), u"b:2"_s);
        // This test stores no HTML model, so that list takes its first name once the walk ends.
        QCOMPARE(d->model_html->currentText(), u"a:1"_s);
        QCOMPARE(d->swarm_model->currentText(), u"y.safetensors"_s);
    }

    void the_latest_folder_pick_decides_the_lists() {
        AppFixture f;
        QTemporaryDir first;
        QTemporaryDir second;
        make_files(first.path(), {u"first/1"_s});
        make_files(second.path(), {u"second/1"_s});
        SettingsDialog* d = handlers(open_dialog(f));
        QVERIFY(d);
        // Set up after the opening, so the walks of the opening are over and only the two picks
        // are held.
        WalkGate gate;
        // Answers are handed out in the order they were queued: the first click gets the first
        // folder, the second click the second.
        native_dialogs::queue_directory_answer(first.path());
        native_dialogs::queue_directory_answer(second.path());
        d->ollama_model_dir->button()->click();
        d->ollama_model_dir->button()->click();
        QVERIFY(gate.wait_until_held(2));
        // The later pick's walk ends first; the earlier one's names come last and count for nothing.
        gate.release(second.path());
        // The count falls to one when the second folder's names have been handed over, so the list
        // can be read without a further wait.
        QTRY_COMPARE(model_walks_running(), 1);
        QCOMPARE(choices(d->model_csv), QStringList{u"second:1"_s});
        gate.release(first.path());
        QVERIFY(walks_handed_over());
        // The first folder's walk has ended by now too. If the last arrival decided, the list
        // would show first:1 while the entry names the second folder.
        QCOMPARE(choices(d->model_csv), QStringList{u"second:1"_s});
        QCOMPARE(d->ollama_model_dir->entry()->text(), second.path());
    }

    void a_dialog_closed_during_its_walk_drops_the_names() {
        AppFixture f;
        QTemporaryDir models;
        make_files(models.path(), {u"m/1"_s});
        f.app->settings().set("OLLAMA_MODEL_DIR", models.path().toStdString());
        WalkGate gate;
        QPointer<WizardWindow> window = open_dialog_now(f);
        QVERIFY(handlers(window));
        // Two walks are held although only the Ollama folder is set: opening the dialog starts a
        // SwarmUI walk as well.
        QVERIFY(gate.wait_until_held(2));
        window->close();
        QTRY_VERIFY(!window);
        // Closing neither stops the walks nor waits for them; both are still at the gate after the
        // window has been destroyed.
        QCOMPARE(model_walks_running(), 2);
        gate.release_all();
        // The names are now delivered with no dialog to take them. This must pass without a crash,
        // a log line or a change of the open flag.
        QVERIFY(walks_handed_over());
        QVERIFY(f.log_lines().isEmpty());
        QVERIFY(!f.app->is_wizard_open);
        // The next dialog walks again and fills its own lists.
        SettingsDialog* again = handlers(open_dialog(f));
        QVERIFY(again);
        QCOMPARE(choices(again->model_csv), QStringList{u"m:1"_s});
    }

    void launcher_choosers_offer_the_platforms_programs_data() {
        QTest::addColumn<bool>("lm_studio");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("LM Studio") << true << QStringList{u"EXE files (*.exe)"_s, u"All files (*)"_s};
        QTest::newRow("SwarmUI") << false << QStringList{u"BAT files (*.bat)"_s, u"Shell scripts (*.sh)"_s};
    }
    void launcher_choosers_offer_the_platforms_programs() {
        QFETCH(bool, lm_studio);
        QFETCH(QStringList, filters);
        AppFixture f;
        SettingsDialog* d = handlers(open_dialog(f));
        QVERIFY(d);
        BrowseField* field = lm_studio ? d->lmstudio_exe_path : d->swarm_bat_path;
        field->entry()->setText(u"/old/path"_s);
        QStringList offered;
        // No answer is queued, so the click opens a real chooser. The lambda may use offered and
        // filters by reference because the click does not return before the chooser has closed.
        when_a_chooser_shows(this, [&](QFileDialog* chooser) {
            offered = chooser->nameFilters();
            chooser->reject();
        });
        QTest::mouseClick(field->button(), Qt::LeftButton);
        QCOMPARE(offered, filters);
        QCOMPARE(field->entry()->text(), QString()); // cancelled: empty

        // The second round uses a queued answer in place of the real chooser and shows that a
        // cancelled choice does not keep the next one from filling the entry.
        native_dialogs::queue_open_file_answer(u"/opt/tools/launch"_s);
        QTest::mouseClick(field->button(), Qt::LeftButton);
        QCOMPARE(field->entry()->text(), u"/opt/tools/launch"_s);
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
