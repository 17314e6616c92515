/*
 * Publishes one article file as a WordPress post on a detached worker thread. post_to_wordpress
 * starts the worker, which calls run_posting; that builds a PostingRun, whose run() reads the
 * article, looks up its keyword row, resolves the terms, obtains a picture, sends the post and
 * records the article's ID. A run ends early in one of two ways: run() logs a line and returns
 * nothing, or a RunFailure is thrown and run_posting logs it as the fatal error. Whatever concerns
 * the main window goes through the hand-off, as the worker must not touch widgets.
 */
#include "posting_workflow.h"

#include "post_date.h"
#include "stay_on_top.h"
#include "wp_rest_client.h"

#include "ai/ai_service_supervisor.h"
#include "ai/chat_client.h"
#include "core/article_files.h"
#include "core/hand_off.h"
#include "core/keyword_table.h"
#include "core/settings_store.h"
#include "imaging/picture_file.h"
#include "imaging/swarm_client.h"
#include "imaging/title_overlay.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/thread_priority.h"
#include "shell/native_dialogs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Json = nlohmann::ordered_json;

// Raised by the caller before a worker exists and lowered by the worker itself, hence atomic.
std::atomic<int> g_workers_running{0};

// Ends the run where it occurs, with the fatal-error line.
struct RunFailure {
    QString description;
};

// Which file a read failed on, as the user knows it.
QString failure_in(const QString& path, const QString& error) {
    return QDir::toNativeSeparators(path) + QStringLiteral(": ") + error;
}

// Called once format_post_date has refused the date, to find a reason the user can act on. The
// first of the four parts that two_digit_number turns down is named together with its text. The
// year is not in the list, so a date refused for its year alone gets the general text at the end.
QString date_failure(const PostingChoices& choices) {
    const std::pair<const char*, const QString*> parts[] = {
        {"month", &choices.m}, {"day", &choices.d}, {"hour", &choices.h}, {"minute", &choices.mi}};
    for (const auto& [name, text] : parts) {
        if (!two_digit_number(*text))
            return QStringLiteral("the %1 \"%2\" is not a whole number").arg(QLatin1StringView(name), *text);
    }
    return QStringLiteral("the date is not valid");
}

// The state of a single run, used once. run() fills m_site, m_article and m_row in that order, and
// the term and thumbnail methods read them, so none of these may be called earlier. Context and
// choices are held by reference and must outlive the object.
class PostingRun {
public:
    PostingRun(const AppContext& context, const PostingChoices& choices)
        : m_context(context), m_settings(*context.settings), m_log(context.log), m_choices(choices) {}

    // The article's title when WordPress accepted the post; nothing when the run ended early.
    std::optional<QString> run();

private:
    void resolve_terms(const QString& field, const QString& taxonomy, Json& ids);
    std::optional<long long> thumbnail();
    std::optional<long long> chosen_image_thumbnail();
    std::optional<long long> generated_thumbnail();

    const AppContext& m_context;
    SettingsStore& m_settings;
    const LogFn& m_log;
    const PostingChoices& m_choices;
    // Read from the settings once, at the start, so a change made there during the run does not
    // send its later requests elsewhere.
    WpSite m_site;
    ArticleText m_article;
    // Empty when the file name yields no ID, the table does not exist or it has no row for the ID.
    // The post then goes out without categories and tags, and the title stands in for the keyword
    // of a generated picture.
    std::optional<RowMapping> m_row;
};

// The article is read before any term is resolved or picture uploaded, so a missing or empty file
// ends the run with nothing created on the site.
std::optional<QString> PostingRun::run() {
    m_log(QStringLiteral("🚀 投稿プロセスを開始しました: %1").arg(m_choices.file_name));

    const QString folder = article_folder(m_context.program_dir);
    if (const auto error = make_folder(folder))
        throw RunFailure{*error};
    const QString article_path = QDir(folder).filePath(m_choices.file_name);

    m_site = wp_site(m_settings.text("WORDPRESS_URL"), m_settings.text("USERNAME"),
                     m_settings.text("APP_PASSWORD"));
    // Only a warning: the run goes on with the address as it is.
    if (sends_password_in_clear(m_site.api_root))
        m_log(clear_text_password_warning());

    if (!QFileInfo::exists(article_path)) {
        m_log(QStringLiteral("❌ ファイルが見つかりません: %1").arg(QDir::toNativeSeparators(article_path)));
        return std::nullopt;
    }
    // Three outcomes: a read error throws, a file that was read but holds no article ends the run
    // with its own line, and otherwise title and body are taken over.
    FileResult<std::optional<ArticleText>> article = title_and_body(article_path);
    if (!article.ok())
        throw RunFailure{failure_in(article_path, *article.error)};
    if (!article.value) {
        m_log(QStringLiteral("❌ ファイルが空です"));
        return std::nullopt;
    }
    m_article = std::move(*article.value);

    m_log(QStringLiteral("🏷 [WP] メタ情報取得中..."));
    const std::optional<QString> id = article_id(m_choices.file_name);
    // An absent LAST_CSV means the table the keyword table run writes into the program directory.
    const QString table = keyword_table_location(m_context.program_dir,
                                                 m_settings.text("LAST_CSV", QStringLiteral("keywords.csv")));
    // A table that does not exist is no failure; only one that is there and cannot be read ends
    // the run.
    if (id && !table.isEmpty() && QFileInfo::exists(table)) {
        // Without its row the post would go out without its categories and tags: the run ends.
        FileResult<std::optional<RowMapping>> row = row_lookup(table, *id);
        if (!row.ok())
            throw RunFailure{failure_in(table, *row.error)};
        m_row = std::move(row.value);
    }
    // Made arrays explicitly: a default Json value is null, and that is what a post without terms
    // would carry instead of an empty list.
    Json categories = Json::array();
    Json tags = Json::array();
    if (m_row) {
        resolve_terms(m_row->value(QStringLiteral("category")), QStringLiteral("categories"), categories);
        resolve_terms(m_row->value(QStringLiteral("tags")), QStringLiteral("tags"), tags);
    }

    // Comes before the post is put together, because the post names its picture by a media ID that
    // an upload has to produce first. Nothing here means a post without a picture, not a failure.
    const std::optional<long long> thumbnail_id = thumbnail();

    // Needed whatever the status is: a draft with an unusable date ends the run too.
    const std::optional<QString> date =
        format_post_date(m_choices.y, m_choices.m, m_choices.d, m_choices.h, m_choices.mi);
    if (!date)
        throw RunFailure{date_failure(m_choices)};
    // toStdString gives UTF-8, the encoding the JSON library expects of its strings.
    Json post = {
        {"title", m_article.title.toStdString()},
        {"content", m_article.body.toStdString()},
        {"status", m_choices.status.toStdString()},
        {"categories", std::move(categories)},
        {"tags", std::move(tags)},
        {"date", date->toStdString()},
    };
    // Without a usable ID the key is left out altogether, so the request says nothing about a
    // picture.
    if (thumbnail_id && *thumbnail_id != 0)
        post["featured_media"] = *thumbnail_id;

    m_log(QStringLiteral("🌐 WordPressに記事を送信中..."));
    // A request that did not complete has no answer to judge and throws. One that completed but
    // was refused is logged with its status and body; the body is filled in last, so a percent
    // sign in it is not taken for a place to fill.
    const WpPostAnswer answer = create_post(m_site, post);
    if (!answer.completed)
        throw RunFailure{answer.error};
    if (!answer.accepted()) {
        m_log(QStringLiteral("❌ 投稿失敗: %1 - %2").arg(answer.status).arg(answer.body));
        return std::nullopt;
    }

    // A 200 from something that is not WordPress (a parked domain, a login page) creates no post:
    // the last posted ID moves on only for an answer that names the new post.
    const std::optional<QString> post_id = read_created_post_id(answer.body);
    if (!post_id)
        throw RunFailure{
            // Cut to 200 characters, as such an answer may be a whole web page.
            QStringLiteral("WordPress's answer holds no post id: %1").arg(answer.body.left(200))};
    // An article without an ID is recorded with the word the posting dialog reads as no previous
    // post, so it preselects nothing next time.
    const QString posted = id ? *id : QStringLiteral("なし");
    // Set only now that the post is known to exist. The dialog offers the article after this one,
    // so with 41 stored it looks for 42; a value set before a failed post would skip an article.
    m_settings.set("LAST_POSTED_ID", posted.toStdString());
    // The post exists; after a restart the dialog would offer this article again.
    if (const auto error = m_settings.save_config_to_file())
        throw RunFailure{QStringLiteral("投稿 ID %1 は作成済みですが、前回投稿ID (%2) "
                                        "を保存できませんでした。再起動後に同じ記事を"
                                        "二重に投稿しないでください: %3")
                             .arg(*post_id, posted, *error)};
    m_log(QStringLiteral("✅ 投稿成功! ID: %1").arg(*post_id));
    return m_article.title;
}

// Adds the site's ID for each term of the field to `ids`. A term that yields no ID, or 0, is
// passed over and the run goes on, so a post may carry fewer terms than its row lists.
void PostingRun::resolve_terms(const QString& field, const QString& taxonomy, Json& ids) {
    for (const QString& term : term_list(field)) {
        const std::optional<long long> id = get_or_create_term(term, taxonomy, m_site);
        if (id && *id != 0)
            ids.push_back(*id);
    }
}

// An unknown mode means no picture, as does "select" without a path.
std::optional<long long> PostingRun::thumbnail() {
    const QString& mode = m_choices.img_mode;
    if (mode == QStringLiteral("ai"))
        return generated_thumbnail();
    if (mode == QStringLiteral("select"))
        return m_choices.sel_path.isEmpty() ? std::nullopt : chosen_image_thumbnail();
    // Looks among the media already on the site: this mode uploads nothing and draws no title.
    if (mode == QStringLiteral("default"))
        return find_media_by_name(m_settings.text("DEFAULT_THUMBNAIL"), m_site);
    return std::nullopt;
}

// A service that could not be launched ends the run, while one that is not ready, or a picture
// that did not come out, lets the post go on without a picture.
std::optional<long long> PostingRun::generated_thumbnail() {
    m_log(QStringLiteral("🤖 AIサービスの状態を確認中..."));
    const AiServiceStatus service =
        ensure_ai_service_visible(m_settings, m_log, *m_context.clock, m_context.ollama_app_path);
    // Tested before `ready`, so that a failed launch is reported as such and does not pass for a
    // slow start.
    if (service.launch_error)
        throw RunFailure{*service.launch_error};
    if (!service.ready) {
        m_log(QStringLiteral(
            "⚠️ AIサービスが準備できなかったため、画像なしで進行します。"));
        return std::nullopt;
    }
    m_log(QStringLiteral("⏳ モデルの安定待ちです (15秒待機)..."));
    // Blocks the calling thread for the whole wait, one reason the run belongs on a worker.
    m_context.clock->sleep_for(std::chrono::seconds(15));

    const QString keyword = m_row ? m_row->value(QStringLiteral("keyword")) : m_article.title;
    m_log(QStringLiteral("🔤 翻訳を開始します..."));
    const QString english = translate_to_english(m_settings, m_log, keyword);
    m_log(QStringLiteral("🎨 画像生成開始 (キーワード: %1)").arg(english));
    const std::optional<QString> path =
        generate_swarm_image(m_settings, m_log, *m_context.clock, m_context.program_dir, english,
                             m_choices.img_width, m_choices.img_height, m_choices.extra_prompt);
    // A returned path does not prove that a picture was written, so the file itself is checked; a
    // directory fails the test as well.
    if (!path || !QFileInfo(*path).isFile()) {
        m_log(QStringLiteral("🛑 画像生成エラー: パスが不正です (%1)")
                  .arg(path ? QDir::toNativeSeparators(*path) : QStringLiteral("None")));
        return std::nullopt;
    }
    // A title that cannot be drawn leaves the picture as it was; it still goes up.
    if (m_choices.use_overlay)
        draw_title_on_image(m_settings, m_log, *path, m_article.title);
    return upload_media(*path, m_site, m_log);
}

// Uploads a PNG copy of the chosen picture. A file that no longer exists counts as no picture,
// whereas one that is there but cannot be read ends the run.
std::optional<long long> PostingRun::chosen_image_thumbnail() {
    if (!QFileInfo::exists(m_choices.sel_path))
        return std::nullopt;

    const PictureRead read = read_picture(m_choices.sel_path);
    const QImage& image = read.image;
    if (image.isNull())
        throw RunFailure{QStringLiteral("the chosen file cannot be read as an image (%1): %2")
                             .arg(QDir::toNativeSeparators(m_choices.sel_path), read.error)};
    // Encoded in memory first, so a picture that cannot be encoded fails before a file name is
    // claimed for the copy.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw RunFailure{QStringLiteral("the chosen image cannot be written as PNG")};
    // A copy of its own, also for runs that overlap within one second: a shared one would go up
    // with the other run's title drawn over this one's.
    const FileResult<QString> copy =
        claim_image_file(m_context.program_dir, ImageKind::chosen_copy, *m_context.clock);
    if (!copy.ok())
        throw RunFailure{*copy.error};
    if (const auto error = platform::write_file_atomically(copy.value, png)) {
        // The name was already claimed; removing it keeps a failed run from leaving a useless file
        // behind.
        QFile::remove(copy.value);
        throw RunFailure{*error};
    }

    // Only the copy carries the title; the chosen file is never changed.
    if (m_choices.use_overlay)
        draw_title_on_image(m_settings, m_log, copy.value, m_article.title);
    return upload_media(copy.value, m_site, m_log);
}

} // namespace

QString clear_text_password_warning() {
    return QStringLiteral("⚠️ [WP] サイトのアドレスが http:// "
                          "のため、アプリケーションパスワードが暗号化されずに"
                          "送信されます。https:// のアドレスをお使いください。");
}

void run_posting(const AppContext& context, const QPointer<QObject>& main_window,
                 const PostingChoices& choices) {
    HandOff& hand_off = *context.hand_off;
    // By the time this runs the window may be gone; the QPointer then gives null, which
    // posting_run_started and posting_run_ended both accept.
    hand_off.post(main_window,
                  [main_window] { posting_run_started(qobject_cast<QWidget*>(main_window.data())); });

    std::optional<QString> posted_title;
    try {
        posted_title = PostingRun(context, choices).run();
    } catch (const RunFailure& failure) {
        // RunFailure does not derive from std::exception, so it needs a handler of its own. After
        // either handler control reaches the closing hand-off below, without which the window's
        // run count would stay up and the window on top.
        context.log(QStringLiteral("❌ 致命的エラー: %1").arg(failure.description));
    } catch (const std::exception& failure) {
        context.log(QStringLiteral("❌ 致命的エラー: %1").arg(QString::fromLocal8Bit(failure.what())));
    }

    // Two hand-offs: the flag goes off after the box has opened, from the box's own event loop,
    // while the box is still up.
    if (posted_title) {
        // The title is captured by value, since the box may open after this function has returned.
        hand_off.post(main_window, [main_window, posted_title] {
            native_dialogs::information(qobject_cast<QWidget*>(main_window.data()), QStringLiteral("成功"),
                                        QStringLiteral("投稿完了: %1").arg(*posted_title));
        });
    }
    hand_off.post(main_window,
                  [main_window] { posting_run_ended(qobject_cast<QWidget*>(main_window.data())); });
}

// The worker gets its own copies of context and choices, as the caller's may be gone before it
// reads them. The settings and the hand-off are copied as pointers only, so the objects themselves
// must outlive the worker, which is detached and never joined.
void post_to_wordpress(const AppContext& context, PostingChoices choices) {
    // Taken here on the UI thread, where the window is known to be alive.
    const QPointer<QObject> main_window = context.main_window.data();
    // Counted before the thread starts; counted inside it, there would be a moment in which a
    // worker is on its way and the count still reads 0.
    ++g_workers_running;
    try {
        std::thread([context, main_window, choices = std::move(choices)] {
            platform::run_at_background_priority();
            run_posting(context, main_window, choices);
            // The last step, so a count of 0 means that no worker is still inside run_posting.
            --g_workers_running;
        }).detach();
    } catch (const std::system_error& failure) {
        // std::thread throws when no thread can be started. The worker's own decrement will then
        // never come, so the count is taken back here.
        --g_workers_running;
        context.log(QStringLiteral("❌ 致命的エラー: %1").arg(QString::fromLocal8Bit(failure.what())));
    }
}

// A momentary value: a worker may finish right after it is read.
int posting_workers_running() {
    return g_workers_running;
}
