#include "failure_hints.h"

#include "platform/bounded_json.h"
#include "wp_rest_client.h"

namespace {

QString password_hint() {
    return QStringLiteral("💡 [WP] アプリケーションパスワードが違うか、取り消されています。WordPress の"
                          "「ユーザー → プロフィール → アプリケーションパスワード」で発行し直し、⚙ 設定 の"
                          "「アプリパスワード」に入れてください。");
}

QString user_name_hint() {
    return QStringLiteral("💡 [WP] このユーザー名は WordPress に登録されていません。⚙ 設定 の"
                          "「ユーザー名」を確認してください。");
}

QString https_hint() {
    return QStringLiteral(
        "💡 [WP] サイトが HTTPS ではありません。WordPress はアプリケーションパスワードを HTTPS "
        "のサイト（とローカル環境）でしか受け付けないため、ログインできません。サイトを HTTPS "
        "にして、⚙ 設定 の「サイトURL」を https:// で始めてください。");
}

// WordPress answers a wrong password and a missing Authorization header alike, as a request without
// a login: both causes are named.
QString not_logged_in_hint() {
    return QStringLiteral(
        "💡 [WP] WordPress がこのユーザーのログインを認めませんでした。アプリケーションパスワード"
        "が違うか取り消されているなら、WordPress の「ユーザー → プロフィール → アプリケーション"
        "パスワード」で発行し直し、⚙ 設定 の「アプリパスワード」に入れてください。パスワードが"
        "正しいなら、Webサーバーが Authorization ヘッダーを WordPress に渡す前に取り除いています"
        "（共用サーバーでよくあります）。サーバーの設定に1行加えると直ります（Apache なら "
        ".htaccess に SetEnvIf Authorization \"(.*)\" HTTP_AUTHORIZATION=$1）。");
}

QString role_hint() {
    return QStringLiteral("💡 [WP] ログインはできていますが、このユーザーの権限グループでは作成できません。"
                          "記事と画像には「投稿者」以上、新しいカテゴリ・タグには「編集者」以上が必要です。"
                          "WordPress の「ユーザー」で権限グループを確認してください。");
}

QString no_route_hint() {
    return QStringLiteral("💡 [WP] WordPress の REST API にこの機能がありません。REST API "
                          "を制限するプラグインや設定を確認してください。");
}

QString not_found_hint(const QString& api_root) {
    QString site = api_root;
    site.chop(QStringLiteral("/wp-json").size());
    return QStringLiteral(
               "💡 [WP] %1/ が見つかりません (404)。WordPress の「設定 → パーマリンク」が"
               "「基本」のままか、REST API が無効になっています。パーマリンクを「投稿名」などに"
               "変えてください。ブラウザで %2/?rest_route=/ が開けるなら、原因はパーマリンクです。")
        .arg(api_root, site);
}

// True for an address this machine serves itself, where WordPress may allow application
// passwords without HTTPS.
bool is_plain_http_elsewhere(const QString& api_root) {
    return api_root.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) &&
           sends_password_in_clear(api_root);
}

} // namespace

QString wp_error_code(std::string_view body) {
    const nlohmann::json answer = platform::parse_json_bounded(body);
    if (!answer.is_object())
        return {};
    const auto code = answer.find("code");
    if (code == answer.end() || !code->is_string())
        return {};
    return QString::fromStdString(code->get<std::string>());
}

std::optional<QString> wp_failure_hint(long status, std::string_view body, const QString& api_root) {
    const QString code = wp_error_code(body);
    if (status == 401 || status == 403) {
        // WordPress names a failed login by its cause, whatever the operation was.
        if (code == QStringLiteral("incorrect_password"))
            return password_hint();
        if (code == QStringLiteral("invalid_username") || code == QStringLiteral("invalid_email"))
            return user_name_hint();
        if (code == QStringLiteral("application_passwords_disabled"))
            return https_hint();
    }
    // WordPress's own refusals carry a code "rest_..."; a page from the web server in front of it (its
    // own password protection, a firewall) does not, and its cause is not ours to guess.
    const bool refused_by_wordpress = code.startsWith(QStringLiteral("rest_"));
    if (status == 401 && refused_by_wordpress) {
        // Not logged in at all. Over plain HTTP to another machine WordPress ignores the password.
        return is_plain_http_elsewhere(api_root) ? https_hint() : not_logged_in_hint();
    }
    if (status == 403 && refused_by_wordpress)
        return role_hint();
    if (status == 404) {
        if (code == QStringLiteral("rest_no_route"))
            return no_route_hint();
        // Any other answer of WordPress's REST API means it was reached.
        if (code.isEmpty())
            return not_found_hint(api_root);
    }
    return std::nullopt;
}
