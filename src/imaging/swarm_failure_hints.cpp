#include "swarm_failure_hints.h"

#include "platform/bounded_json.h"

#include <QFileInfo>

#include <optional>

namespace {

QString shown_address(const std::string& address) {
    return address.empty() ? QStringLiteral("（空）") : QString::fromStdString(address);
}

QString shown_script(const QString& script) {
    if (script.isEmpty())
        return QStringLiteral("（未設定）");
    if (!QFileInfo::exists(script))
        return QStringLiteral("%1（見つかりません）").arg(script);
    return script;
}

// SwarmUI's {"error": "..."}, or the status when it is not 200; nothing when the answer says nothing
// plain (a 200 without pictures and without an error).
std::optional<QString> refusal_reason(long status, const std::string& body) {
    const nlohmann::json answer = platform::parse_json_bounded(body);
    if (answer.is_object()) {
        const auto error = answer.find("error");
        if (error != answer.end() && error->is_string())
            return QString::fromStdString(platform::text_excerpt(error->get<std::string>(), 300));
    }
    if (status != 200)
        return QStringLiteral("HTTP %1").arg(status);
    return std::nullopt;
}

} // namespace

QString swarm_unreachable_hint(const std::string& address, const QString& script) {
    return QStringLiteral("💡 [SwarmUI] %1 に接続できませんでした。⚙ 設定 の「SwarmUI URL」と「起動バッチ」"
                          "（SWARM_BAT_PATH: %2）を確認してください。")
        .arg(shown_address(address), shown_script(script));
}

QString swarm_script_failed_hint(const QString& script) {
    return QStringLiteral("💡 [SwarmUI] 起動バッチ %1 を実行できませんでした。⚙ 設定 の「起動バッチ」"
                          "（SWARM_BAT_PATH）に SwarmUI の起動スクリプトを指定してください。")
        .arg(shown_script(script));
}

QString swarm_never_answered_hint(const std::string& address, const QString& script, int seconds) {
    return QStringLiteral("💡 [SwarmUI] 起動バッチ %1 を実行しましたが、%2 は%3秒たっても応答しませんでした。"
                          "SwarmUI の画面に出たエラーと、⚙ 設定 の「SwarmUI URL」がそのアドレスかを"
                          "確認してください。")
        .arg(shown_script(script), shown_address(address))
        .arg(seconds);
}

QString swarm_exchange_failed_hint(const std::string& address) {
    return QStringLiteral("💡 [SwarmUI] 接続先は %1 です（⚙ 設定 の「SwarmUI URL」）。SwarmUI "
                          "が動いているか確認してください。")
        .arg(shown_address(address));
}

std::optional<QString> swarm_refused_hint(const std::string& address, long status, const std::string& body,
                                          const QString& model) {
    const std::optional<QString> reason = refusal_reason(status, body);
    if (!reason)
        return std::nullopt;
    return QStringLiteral("💡 [SwarmUI] %1 が画像生成を断りました: %2。⚙ 設定 の「使用するモデルファイル」"
                          "（SWARM_MODEL: %3）と画像の大きさを確認してください。")
        .arg(shown_address(address), *reason, model.isEmpty() ? QStringLiteral("（空）") : model);
}
