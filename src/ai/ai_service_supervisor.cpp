/*
 * Gets the chosen language-model service running before a run uses it: it probes the server,
 * launches the application if the probe finds it not ready, and waits. Ollama gets one fixed wait,
 * while LM Studio is probed again until it is ready or the tries run out. The flag in the returned
 * status means that the run may go on, not that the server has answered. The status carries a text
 * in one case only, when launching LM Studio fails.
 */
#include "ai_service_supervisor.h"

#include "ai_endpoint.h"
#include "core/run_progress.h"
#include "core/settings_store.h"
#include "platform/clock.h"
#include "platform/process_launcher.h"

using namespace std::chrono_literals;

namespace {

AiServiceStatus ensure_ollama(const AiServer& server, const LogFn& log, platform::Clock& clock,
                              const QString& app_path) {
    if (probe_ai_service(server, clock.answer_limit(100ms)) == ProbeOutcome::Ready) {
        // Brings the desktop application forward; the server already answers.
        platform::start_ollama_app();
        return {true, std::nullopt};
    }
    log(QStringLiteral("🚀 Ollamaアプリを起動します..."));
    // Only a file is the application: a folder of that name would be opened in the file manager.
    if (!app_path.isEmpty() && platform::file_exists(app_path.toStdString())) {
        const platform::LaunchResult opened = platform::shell_open(app_path.toStdString());
        // This failure is logged here and the status carries no text, whereas ensure_lm_studio
        // returns its launch error for the caller to handle.
        if (!opened.ok) {
            log(QStringLiteral("❌ 起動エラー: %1").arg(QString::fromStdString(opened.error)));
            return {false, std::nullopt};
        }
    } else {
        // Reached for an empty path, a missing file or a folder. No result is taken from this
        // start, so the wait follows in any case.
        platform::start_ollama_app();
    }
    log(QStringLiteral("⏳ Ollamaの起動を待機中..."));
    const WaitingFor waiting(QStringLiteral("Ollama の起動"));
    // No probe follows the pause, so a server that needs longer than five seconds shows up only in
    // the caller's first request.
    clock.sleep_for(5s);
    return {true, std::nullopt};
}

AiServiceStatus ensure_lm_studio(const AiServer& server, const SettingsStore& settings, const LogFn& log,
                                 platform::Clock& clock) {
    const QString exe_path = settings.text("LMSTUDIO_EXE_PATH");
    // The path is checked before the probe, so a wrong one ends the run's preparation even if the
    // server is already answering.
    if (exe_path.isEmpty() || !platform::path_exists(exe_path.toStdString())) {
        log(QStringLiteral("❌ LM Studio の実行パスが正しくありません。"));
        return {false, std::nullopt};
    }
    if (probe_ai_service(server, clock.answer_limit(500ms)) == ProbeOutcome::Ready) {
        log(QStringLiteral("✅ LM Studio は既に準備完了しています。"));
        return {true, std::nullopt};
    }

    log(QStringLiteral("🚀 LM Studio を起動します..."));
    const platform::LaunchResult opened = platform::shell_open(exe_path.toStdString());
    if (!opened.ok)
        return {false, QString::fromStdString(opened.error)};
    log(QStringLiteral("🤖 APIサーバーの準備ができるまで待機します..."));
    const WaitingFor waiting(QStringLiteral("LM Studio の起動"));

    constexpr int max_tries = 10;
    // Each try sleeps first, because the application has only just been launched. Ten tries ask
    // for 30 seconds of sleep in all, and the probes' own waiting comes on top.
    for (int attempt = 1; attempt <= max_tries; ++attempt) {
        clock.sleep_for(3s);
        const ProbeOutcome outcome = probe_ai_service(server, clock.answer_limit(2s));
        if (outcome == ProbeOutcome::Ready) {
            log(QStringLiteral("✅ LM Studio API サーバーが正常に起動しました。"));
            return {true, std::nullopt};
        }
        // A server that answers with another status uses up a try as well, but without a log line,
        // so the logged numbers can have gaps.
        if (outcome == ProbeOutcome::NoAnswer)
            log(QStringLiteral("🔄 接続確認中... (%1/%2回目)").arg(attempt).arg(max_tries));
    }
    log(QStringLiteral(
        "⚠️ LM Studioの起動を確認できませんでしたが、処理を続行します。"));
    // Running out of tries still returns true: the run goes on, and its own request shows whether
    // the server is there.
    return {true, std::nullopt};
}

} // namespace

// Takes a server the caller has already read, so the one made ready is the one the run will use.
// The settings are still needed for LM Studio's program path, and ollama_app_path matters only for
// Ollama.
AiServiceStatus ensure_ai_service_visible(const AiServer& server, const SettingsStore& settings,
                                          const LogFn& log, platform::Clock& clock,
                                          const QString& ollama_app_path) {
    if (server.service == AiService::Ollama)
        return ensure_ollama(server, log, clock, ollama_app_path);
    return ensure_lm_studio(server, settings, log, clock);
}

AiServiceStatus ensure_ai_service_visible(const SettingsStore& settings, const LogFn& log,
                                          platform::Clock& clock, const QString& ollama_app_path) {
    // The server is read from the settings at this moment, for callers that hold none yet.
    return ensure_ai_service_visible(chosen_ai_server(settings), settings, log, clock, ollama_app_path);
}
