#include "posting_run.h"

#include "failure_hints.h"
#include "posting_claims.h"
#include "slug_and_excerpt_model.h"
#include "wp_rest_client.h"

#include "ai/ai_endpoint.h"
#include "ai/ai_service_supervisor.h"
#include "ai/chat_client.h"
#include "core/article_files.h"
#include "core/keyword_table.h"
#include "core/run_progress.h"
#include "core/settings_store.h"
#include "imaging/picture_file.h"
#include "imaging/swarm_client.h"
#include "imaging/title_overlay.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <chrono>

namespace {

using Json = nlohmann::ordered_json;

// Ends the run where it occurs, with the fatal-error line.
struct RunFailure {
    QString description;
};

// Which file a read failed on, as the user knows it.
QString failure_in(const QString& path, const QString& error) {
    return QDir::toNativeSeparators(path) + QStringLiteral(": ") + error;
}

class PostingRun {
public:
    PostingRun(const RunContext& context, const PostingChoices& choices,
               const DuplicateDecision& on_duplicate, PostingClaims& claims)
        : m_context(context), m_settings(*context.settings), m_log(context.log), m_choices(choices),
          m_on_duplicate(on_duplicate), m_claims(claims) {}

    // Posted when WordPress accepted the post; declined when another run is posting the title, or
    // a post with the title exists and the run was not to go on; failed when it ended early.
    PostResult::Outcome run();
    const QString& title() const { return m_article.title; }
    const QString& post_id() const { return m_post_id; }

private:
    bool go_ahead_despite_a_namesake();
    void resolve_terms(const QString& field, const QString& taxonomy, Json& ids);
    std::optional<long long> thumbnail();
    std::optional<long long> chosen_image_thumbnail();
    std::optional<long long> generated_thumbnail();
    std::optional<long long> upload(const QString& path);
    void give_alt_text(long long media_id);
    // The slug and excerpt the choices ask for, each empty when the model gave nothing usable.
    PostTexts post_texts();
    // The answer's text, after its one line: `made_line` or, with nothing to send, `failed_line`.
    QString made_text(const PostTextAnswer& answer, const QString& made_line, const QString& failed_line);
    // The keyword the thumbnail and the slug are made from.
    QString keyword() const;
    void log_kept_slug(const QString& sent, const QString& answer);
    // The line that says what to do about a refusal, once per run.
    void show_hint(const WpRefusal& refusal);
    void show_hint(const std::optional<QString>& hint);

    const RunContext& m_context;
    SettingsStore& m_settings;
    const LogFn& m_log;
    const PostingChoices& m_choices;
    const DuplicateDecision& m_on_duplicate;
    PostingClaims& m_claims;
    WpSite m_site;
    ArticleText m_article;
    std::optional<RowMapping> m_row;
    // The keyword in English, once the generated thumbnail has asked for it: the slug reuses it.
    QString m_english;
    QStringList m_hints_shown;
    QString m_post_id;
};

PostResult::Outcome PostingRun::run() {
    m_log(QStringLiteral("🚀 投稿プロセスを開始しました: %1").arg(m_choices.file_name));

    const QString folder = article_folder(m_context.program_dir);
    if (const auto error = make_folder(folder))
        throw RunFailure{*error};
    const QString article_path = QDir(folder).filePath(m_choices.file_name);

    m_site = wp_site(m_settings.text("WORDPRESS_URL"), m_settings.text("USERNAME"),
                     m_settings.text("APP_PASSWORD"));
    if (sends_password_in_clear(m_site.api_root))
        m_log(clear_text_password_warning());

    if (!QFileInfo::exists(article_path)) {
        m_log(QStringLiteral("❌ ファイルが見つかりません: %1").arg(QDir::toNativeSeparators(article_path)));
        return PostResult::Outcome::failed;
    }
    FileResult<std::optional<ArticleText>> article = title_and_body(article_path);
    if (!article.ok())
        throw RunFailure{failure_in(article_path, *article.error)};
    if (!article.value) {
        m_log(QStringLiteral("❌ ファイルが空です"));
        return PostResult::Outcome::failed;
    }
    m_article = std::move(*article.value);
    // The site's check cannot see a post another run is still making: it may be a minute away.
    if (!m_claims.claim(m_article.title)) {
        m_log(QStringLiteral("⚠️ [WP] "
                             "同じタイトルの記事を別の投稿処理が投稿中のため、投稿を取りやめました: %1")
                  .arg(m_article.title));
        return PostResult::Outcome::declined;
    }
    // Before anything goes up: a run that does not post leaves no terms or media behind.
    if (m_choices.duplicate_check && !go_ahead_despite_a_namesake())
        return PostResult::Outcome::declined;

    m_log(QStringLiteral("🏷 [WP] メタ情報取得中..."));
    const std::optional<QString> id = article_id(m_choices.file_name);
    // An absent LAST_CSV means the table the keyword table run writes into the program directory.
    const QString table = keyword_table_location(m_context.program_dir,
                                                 m_settings.text("LAST_CSV", QStringLiteral("keywords.csv")));
    if (id && !table.isEmpty() && QFileInfo::exists(table)) {
        // Without its row the post would go out without its categories and tags: the run ends.
        FileResult<std::optional<RowMapping>> row = row_lookup(table, *id);
        if (!row.ok())
            throw RunFailure{failure_in(table, *row.error)};
        m_row = std::move(row.value);
    }
    Json categories = Json::array();
    Json tags = Json::array();
    if (m_row) {
        resolve_terms(m_row->value(QStringLiteral("category")), QStringLiteral("categories"), categories);
        resolve_terms(m_row->value(QStringLiteral("tags")), QStringLiteral("tags"), tags);
    }

    const std::optional<long long> thumbnail_id = thumbnail();

    const PostDate& date = m_choices.date;
    if (!date.is_date())
        throw RunFailure{date.failure()};
    Json post = {
        {"title", m_article.title.toStdString()},
        {"content", m_article.body.toStdString()},
        {"status", m_choices.status.text().toStdString()},
        {"categories", std::move(categories)},
        {"tags", std::move(tags)},
        {date.in_utc() ? "date_gmt" : "date", date.text().toStdString()},
    };
    if (thumbnail_id && *thumbnail_id != 0)
        post["featured_media"] = *thumbnail_id;
    // Only when asked for: left alone, the body is what it always was.
    const PostTexts texts = post_texts();
    if (!texts.slug.isEmpty())
        post["slug"] = texts.slug.toStdString();
    if (!texts.excerpt.isEmpty())
        post["excerpt"] = texts.excerpt.toStdString();

    m_log(QStringLiteral("🌐 WordPressに記事を送信中..."));
    const WpPostAnswer answer = create_post(m_site, post);
    if (!answer.completed)
        throw RunFailure{answer.error};
    if (!answer.accepted()) {
        m_log(QStringLiteral("❌ 投稿失敗: %1 - %2").arg(answer.status).arg(answer.body));
        show_hint({answer.status, answer.body.toStdString()});
        return PostResult::Outcome::failed;
    }

    // A 200 from something that is not WordPress (a parked domain, a login page) creates no post:
    // the last posted ID moves on only for an answer that names the new post.
    const std::optional<QString> post_id = read_created_post_id(answer.body);
    if (!post_id)
        throw RunFailure{
            QStringLiteral("WordPress's answer holds no post id: %1").arg(answer.body.left(200))};
    const QString posted = id ? *id : QStringLiteral("なし");
    m_settings.set("LAST_POSTED_ID", posted.toStdString());
    // The post exists; after a restart the dialog would offer this article again.
    if (const auto error = m_settings.save_config_to_file())
        throw RunFailure{QStringLiteral("投稿 ID %1 は作成済みですが、前回投稿ID (%2) "
                                        "を保存できませんでした。再起動後に同じ記事を"
                                        "二重に投稿しないでください: %3")
                             .arg(*post_id, posted, *error)};
    m_post_id = *post_id;
    m_log(QStringLiteral("✅ 投稿成功! ID: %1").arg(*post_id));
    if (!texts.slug.isEmpty())
        log_kept_slug(texts.slug, answer.body);
    return PostResult::Outcome::posted;
}

PostTexts PostingRun::post_texts() {
    if (!m_choices.english_slug && !m_choices.generate_excerpt)
        return {};
    const AiTarget target = ai_target(m_settings, ModelUse::keywords);
    PostTexts texts;
    if (m_choices.english_slug) {
        m_log(QStringLiteral("🔗 英語スラッグを生成中..."));
        texts.slug = made_text(ask_for_slug(target, m_log, m_article.title, keyword(), m_english),
                               QStringLiteral("🔗 スラッグ: %1"),
                               QStringLiteral("⚠️ "
                                              "英語スラッグを作れなかったため、スラッグなしで投稿します: "
                                              "%1"));
    }
    if (m_choices.generate_excerpt) {
        m_log(QStringLiteral("📝 抜粋を生成中..."));
        texts.excerpt = made_text(
            ask_for_excerpt(target, m_log, m_article.title, m_article.body), QStringLiteral("📝 抜粋: %1"),
            QStringLiteral("⚠️ 抜粋を作れなかったため、抜粋なしで投稿します: %1"));
    }
    if (m_choices.on_post_texts)
        m_choices.on_post_texts(m_choices.file_name, texts);
    return texts;
}

QString PostingRun::made_text(const PostTextAnswer& answer, const QString& made_line,
                              const QString& failed_line) {
    show_hint(answer.hint);
    if (answer.text.isEmpty())
        m_log(failed_line.arg(answer.failure));
    else
        m_log(made_line.arg(answer.text));
    return answer.text;
}

void PostingRun::log_kept_slug(const QString& sent, const QString& answer) {
    const std::optional<QString> kept = read_created_post_slug(answer);
    if (!kept || kept->isEmpty())
        m_log(
            QStringLiteral(
                "⚠️ [WP] サイトの応答にスラッグがありません (送ったスラッグ: %1)")
                .arg(sent));
    else if (*kept == sent)
        m_log(QStringLiteral("🔗 [WP] スラッグ: %1").arg(*kept));
    else
        m_log(QStringLiteral("🔗 [WP] スラッグ %1 は使用済みのため、サイトは %2 にしました").arg(sent, *kept));
}

QString PostingRun::keyword() const {
    return m_row ? m_row->value(QStringLiteral("keyword")) : m_article.title;
}

bool PostingRun::go_ahead_despite_a_namesake() {
    const TitleSearch search = find_post_by_title(m_article.title, m_site);
    switch (search.outcome) {
    case TitleSearch::Outcome::none:
        return true;
    case TitleSearch::Outcome::not_allowed:
        m_log(QStringLiteral("⚠️ [WP] "
                             "このアカウントでは下書きを読めないため、重複チェックを行いません。"));
        return true;
    case TitleSearch::Outcome::failed:
        m_log(QStringLiteral("⚠️ [WP] 重複チェックができませんでした: %1")
                  .arg(search.error));
        return true;
    case TitleSearch::Outcome::found:
        break;
    }
    return m_on_duplicate && m_on_duplicate(*search.post, m_article.title);
}

void PostingRun::resolve_terms(const QString& field, const QString& taxonomy, Json& ids) {
    for (const QString& term : term_list(field)) {
        WpRefusal refusal;
        const std::optional<long long> id = get_or_create_term(term, taxonomy, m_site, &refusal);
        if (id && *id != 0)
            ids.push_back(*id);
        else
            show_hint(refusal);
    }
}

std::optional<long long> PostingRun::upload(const QString& path) {
    WpRefusal refusal;
    const std::optional<long long> id = upload_media(path, m_site, m_log, &refusal);
    show_hint(refusal);
    if (id && m_choices.image_alt_text)
        give_alt_text(*id);
    return id;
}

// The words the banner shows, or would show, describe the picture for those who cannot see it.
void PostingRun::give_alt_text(long long media_id) {
    const std::optional<QString> error = set_media_alt_text(m_site, media_id, m_article.title);
    if (!error)
        return;
    m_log(
        QStringLiteral(
            "⚠️ [WP] 画像の代替テキストを設定できませんでした (メディア ID:%1): "
            "%2")
            .arg(media_id)
            .arg(*error));
}

void PostingRun::show_hint(const WpRefusal& refusal) {
    if (refusal.status != 0)
        show_hint(wp_failure_hint(refusal.status, refusal.body, m_site.api_root));
}

void PostingRun::show_hint(const std::optional<QString>& hint) {
    if (!hint || m_hints_shown.contains(*hint))
        return;
    m_hints_shown << *hint;
    m_log(*hint);
}

std::optional<long long> PostingRun::thumbnail() {
    if (!m_choices.img_mode)
        return std::nullopt;
    switch (*m_choices.img_mode) {
    case ImageMode::generated:
        return generated_thumbnail();
    case ImageMode::chosen_file:
        return m_choices.sel_path.isEmpty() ? std::nullopt : chosen_image_thumbnail();
    case ImageMode::default_image:
        return find_media_by_name(m_settings.text("DEFAULT_THUMBNAIL"), m_site);
    }
    return std::nullopt;
}

std::optional<long long> PostingRun::generated_thumbnail() {
    m_log(QStringLiteral("🤖 AIサービスの状態を確認中..."));
    const AiServiceStatus service =
        ensure_ai_service_visible(m_settings, m_log, *m_context.clock, m_context.ollama_app_path);
    if (service.launch_error)
        throw RunFailure{*service.launch_error};
    if (!service.ready) {
        m_log(QStringLiteral(
            "⚠️ AIサービスが準備できなかったため、画像なしで進行します。"));
        return std::nullopt;
    }
    m_log(QStringLiteral("⏳ モデルの安定待ちです (15秒待機)..."));
    {
        const WaitingFor waiting(QStringLiteral("モデルの安定"));
        m_context.clock->sleep_for(std::chrono::seconds(15));
    }

    m_log(QStringLiteral("🔤 翻訳を開始します..."));
    const QString english = translate_to_english(m_settings, m_log, keyword());
    // "scenery" for an empty keyword is no translation of it.
    if (!keyword().isEmpty())
        m_english = english;
    m_log(QStringLiteral("🎨 画像生成開始 (キーワード: %1)").arg(english));
    const std::optional<QString> path =
        generate_swarm_image(m_settings, m_log, *m_context.clock, m_context.program_dir, english,
                             m_choices.img_width, m_choices.img_height, m_choices.extra_prompt);
    if (!path || !QFileInfo(*path).isFile()) {
        m_log(QStringLiteral("🛑 画像生成エラー: パスが不正です (%1)")
                  .arg(path ? QDir::toNativeSeparators(*path) : QStringLiteral("None")));
        return std::nullopt;
    }
    // A title that cannot be drawn leaves the picture as it was; it still goes up.
    if (m_choices.use_overlay)
        draw_title_on_image(m_settings, m_log, *path, m_article.title);
    return upload(*path);
}

std::optional<long long> PostingRun::chosen_image_thumbnail() {
    if (!QFileInfo::exists(m_choices.sel_path))
        return std::nullopt;

    const PictureRead read = read_picture(m_choices.sel_path);
    const QImage& image = read.image;
    if (image.isNull())
        throw RunFailure{QStringLiteral("the chosen file cannot be read as an image (%1): %2")
                             .arg(QDir::toNativeSeparators(m_choices.sel_path), read.error)};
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
        QFile::remove(copy.value);
        throw RunFailure{*error};
    }

    // Only the copy carries the title; the chosen file is never changed.
    if (m_choices.use_overlay)
        draw_title_on_image(m_settings, m_log, copy.value, m_article.title);
    return upload(copy.value);
}

} // namespace

QString clear_text_password_warning() {
    return QStringLiteral("⚠️ [WP] サイトのアドレスが http:// "
                          "のため、アプリケーションパスワードが暗号化されずに"
                          "送信されます。https:// のアドレスをお使いください。");
}

QString existing_post_text(const ExistingPost& existing) {
    static const std::pair<const char*, const char16_t*> names[] = {
        {"publish", u"公開"},         {"draft", u"下書き"},   {"future", u"予約"},
        {"pending", u"レビュー待ち"}, {"private", u"非公開"},
    };
    QString status = existing.status;
    for (const auto& [value, name] : names) {
        if (existing.status == QLatin1StringView(value))
            status = QString::fromUtf16(name);
    }
    return QStringLiteral("（ID: %1、%2）").arg(existing.id).arg(status);
}

QString duplicate_question_text(const QString& file_name, const QString& title,
                                const ExistingPost& existing) {
    const std::optional<QString> id = article_id(file_name);
    return QStringLiteral("記事 %1「%2」\n同じタイトルの記事がすでにあります%3。投稿しますか？")
        .arg(id ? QStringLiteral("ID:%1").arg(*id) : file_name, title, existing_post_text(existing));
}

PostResult post_one_article(const RunContext& context, const PostingChoices& choices,
                            const DuplicateDecision& on_duplicate, PostingClaims& claims) {
    PostingRun run(context, choices, on_duplicate, claims);
    PostResult result;
    try {
        result.outcome = run.run();
    } catch (const RunFailure& failure) {
        context.log(QStringLiteral("❌ 致命的エラー: %1").arg(failure.description));
    } catch (const std::exception& failure) {
        context.log(QStringLiteral("❌ 致命的エラー: %1").arg(QString::fromLocal8Bit(failure.what())));
    }
    result.title = run.title();
    if (result.outcome == PostResult::Outcome::posted)
        result.post_id = run.post_id();
    return result;
}
