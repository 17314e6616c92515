/*
 * Gets one picture from SwarmUI onto disk. generate_swarm_image first makes sure that the server
 * answers, launching its script if need be, then opens a session, sends a generation request with
 * the session id, finds the first picture in the answer, fetches its bytes and writes them to a
 * newly claimed file. Each step needs the result of the one before, and a failure that stops the
 * run returns an empty optional.
 */
#include "swarm_client.h"

#include "swarm_image_answer.h"
#include "swarm_requests.h"

#include "ai/chat_client.h"
#include "core/article_files.h"
#include "core/settings_store.h"
#include "platform/atomic_file.h"
#include "platform/bounded_json.h"
#include "platform/clock.h"
#include "platform/process_launcher.h"

#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {

// With 5 s of sleep before each probe this is three minutes of waiting, plus the time the probes
// take.
constexpr int start_attempts = 36;
// Less than this counts as a broken picture: 1999 bytes are refused, 2000 pass.
constexpr std::size_t min_picture_bytes = 2000;

QString snippet(const std::string& body) {
    return QString::fromStdString(platform::text_excerpt(body, 200));
}

// The picture's bytes by the form of the answer's first element. A download answered with an
// error status carries an error page, not the picture: no bytes.
DecodedPicture fetch_picture(const std::string& base, const QString& element) {
    // A Base64 element already holds the picture and needs no request. An address is used on its
    // own, and any other form is joined to the server's base address.
    const PictureForm form = picture_form(element);
    if (form == PictureForm::Base64)
        return decode_base64_picture(element);
    const std::string url =
        form == PictureForm::Address ? absolute_picture_url(element) : server_path_url(base, element);
    const platform::HttpResponse download = download_picture(url);
    if (!download.completed)
        return {{}, QString::fromStdString(download.error)};
    // Empty bytes without an error: the caller's size check then reports the picture as
    // incomplete. A transfer that never completed does carry its error text.
    if (download.status < 200 || download.status >= 300)
        return {};
    return {QByteArray::fromStdString(download.body), std::nullopt};
}

} // namespace

bool ensure_swarm_running(const SettingsStore& settings, const LogFn& log, platform::Clock& clock) {
    if (swarm_answers(swarm_base_url(settings), 3s))
        return true;

    const QString script = settings.text("SWARM_BAT_PATH");
    if (script.isEmpty() || !platform::path_exists(script.toStdString())) {
        log(QStringLiteral(
            "⚠️ [SwarmUI] 未起動。設定で起動用batのパスを指定してください。"));
        return false;
    }
    log(QStringLiteral("🎨 [SwarmUI] 自動起動を試みます: %1").arg(QFileInfo(script).fileName()));
    // A launched script is not yet a server that answers, so success here only leads on to the
    // probes below.
    const platform::LaunchResult started = platform::start_script(script.toStdString());
    if (!started.ok) {
        log(QStringLiteral("❌ [SwarmUI] 起動エラー: %1").arg(QString::fromStdString(started.error)));
        return false;
    }

    for (int i = 0; i < start_attempts; ++i) {
        clock.sleep_for(5s);
        if (swarm_answers(swarm_base_url(settings), 2s)) {
            log(QStringLiteral("✅ [SwarmUI] 起動完了を確認しました。"));
            return true;
        }
        // Seconds slept so far, without the time spent in probes: the first round logs 5, the last
        // 180.
        log(QStringLiteral("⏳ [SwarmUI] 起動待機中... (%1秒)").arg(i * 5 + 5));
    }
    return false;
}

std::optional<QString> generate_swarm_image(const SettingsStore& settings, const LogFn& log,
                                            platform::Clock& clock, const QString& program_dir,
                                            const QString& keyword, const QString& width,
                                            const QString& height, const QString& extra_prompt) {
    if (!ensure_swarm_running(settings, log, clock))
        return std::nullopt;
    log(QStringLiteral("🎨 [SwarmUI] 画像生成開始... (%1x%2)").arg(width, height));

    // Logs the error and yields the empty result in one expression, so a failing step can simply
    // return it.
    auto fail = [&log](const QString& error) -> std::optional<QString> {
        log(QStringLiteral("❌ [SwarmUI] 通信失敗: %1").arg(error));
        return std::nullopt;
    };
    const std::string base = swarm_base_url(settings);

    const platform::HttpResponse session = send_new_session(base);
    if (!session.completed)
        return fail(QString::fromStdString(session.error));
    const nlohmann::json session_answer = platform::parse_json_bounded(session.body);
    if (session_answer.is_discarded() || !session_answer.is_object())
        return fail(
            QStringLiteral("the new-session answer is not a JSON object: %1").arg(snippet(session.body)));
    // A missing id does not end the run: null is passed to generation_body in its place.
    const nlohmann::json session_id =
        session_answer.contains("session_id") ? session_answer.at("session_id") : nullptr;

    // Comes after the session is open, so a server that fails at that point costs no translation.
    const QString prompt_keyword =
        keyword_needs_translation(keyword) ? translate_to_english(settings, log, keyword) : keyword;
    const std::string body = generation_body(session_id, generation_prompt(prompt_keyword, extra_prompt),
                                             settings.text("SWARM_MODEL"), parse_image_size(width, height));

    const platform::HttpResponse generated = send_generation(base, body);
    if (!generated.completed)
        return fail(QString::fromStdString(generated.error));
    // Examined before the status, because an answer with an error status may still give SwarmUI's
    // own reason.
    const AnswerPicture named = first_picture_element(generated.body);
    // The caller's own line only says that there is no picture; SwarmUI's says why.
    if (named.swarm_error) {
        log(QStringLiteral("❌ [SwarmUI] 生成エラー: %1").arg(*named.swarm_error));
        return std::nullopt;
    }
    // Placed between the two error checks: SwarmUI's own error is logged whatever the status, but
    // named.error only when the status is 200.
    if (generated.status != 200)
        return std::nullopt;
    if (named.error)
        return fail(*named.error);
    if (!named.element)
        return std::nullopt;
    const DecodedPicture picture = fetch_picture(base, *named.element);
    if (picture.error)
        return fail(*picture.error);
    // Checked before a file is claimed, so a bad download leaves nothing in the image folder.
    if (picture.bytes.size() < qsizetype(min_picture_bytes)) {
        log(QStringLiteral("❌ [SwarmUI] 画像データが不完全です。"));
        return std::nullopt;
    }

    const FileResult<QString> file = claim_image_file(program_dir, ImageKind::thumbnail, clock);
    if (!file.ok())
        return fail(*file.error);
    // When the write fails, whatever stands under the claimed name is removed, so that no empty or
    // partial thumbnail stays behind.
    if (const std::optional<QString> error = platform::write_file_atomically(file.value, picture.bytes)) {
        QFile::remove(file.value);
        return fail(*error);
    }
    log(QStringLiteral("✅ [SwarmUI] 保存完了: %1").arg(QFileInfo(file.value).fileName()));
    return file.value;
}
