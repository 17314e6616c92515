/*
 * Words the Japanese hints that tell the user which settings to check when SwarmUI cannot be
 * reached, its script fails, it stays silent or it refuses a picture. The functions build text
 * from their arguments and return it without logging; the only outside state they read is whether
 * the script exists. Empty values are replaced by visible placeholders, so a hint has no blank
 * gap.
 */
#include "swarm_failure_hints.h"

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

} // namespace

QString swarm_unreachable_hint(const std::string& address, const QString& script) {
    // Both values go into one arg call: in chained calls, a "%2" inside the address would be taken
    // for a place marker.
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

std::optional<QString> swarm_refused_hint(const std::string& address, long status, bool said_why,
                                          const QString& model) {
    // A 200 without a stated reason is no refusal, so there is no hint.
    if (!said_why && status == 200)
        return std::nullopt;
    // With 200 the refusal came in the answer's text and the number would mislead; 500 adds "
    // (HTTP 500)".
    const QString shown_status = status == 200 ? QString() : QStringLiteral(" (HTTP %1)").arg(status);
    return QStringLiteral("💡 [SwarmUI] %1 が画像生成を断りました%2。⚙ 設定 の「使用するモデルファイル」"
                          "（SWARM_MODEL: %3）と画像の大きさを確認してください。")
        .arg(shown_address(address), shown_status, model.isEmpty() ? QStringLiteral("（空）") : model);
}
