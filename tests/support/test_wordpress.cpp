/*
 * Sends authenticated REST requests to the test site and hands back JSON or bytes. get and post
 * share one route: authorised fills in address and credentials, http_send returns the response,
 * and parse reads its body. Failures come back as values: discarded JSON, an empty byte array or
 * an empty optional. The HTTP status is not passed on by get and post, so an error answer with a
 * JSON body looks like any other JSON and callers must check for the fields they need.
 */
#include "support/test_wordpress.h"

#include "platform/http_client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>

#include <atomic>

namespace {

// `path` must start with a slash, as it is joined straight to "/wp-json". Basic authentication
// takes "user:password" in Base64: "ann" and "pw" give "YW5uOnB3".
platform::HttpRequest authorised(const TestWordPress& site, const char* method, const QString& path) {
    platform::HttpRequest request;
    request.method = method;
    request.url = (site.url + QStringLiteral("/wp-json") + path).toStdString();
    const QByteArray credentials = (site.user + QLatin1Char(':') + site.app_password).toUtf8();
    request.headers.push_back("Authorization: Basic " + credentials.toBase64().toStdString());
    return request;
}

nlohmann::json parse(const platform::HttpResponse& response) {
    if (!response.completed)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    // The last argument turns parse exceptions off, so a malformed body yields the same discarded
    // value as a request that never completed.
    return nlohmann::json::parse(response.body, nullptr, false);
}

} // namespace

nlohmann::json TestWordPress::get(const QString& path,
                                  std::vector<std::pair<std::string, std::string>> query) const {
    platform::HttpRequest request = authorised(*this, "GET", path);
    request.query = std::move(query);
    return parse(platform::http_send(request));
}

nlohmann::json TestWordPress::post(const QString& path, const nlohmann::json& body) const {
    platform::HttpRequest request = authorised(*this, "POST", path);
    request.headers.emplace_back("Content-Type: application/json");
    request.body = body.dump();
    return parse(platform::http_send(request));
}

QByteArray TestWordPress::download(const std::string& address) const {
    platform::HttpRequest request;
    request.url = address;
    const platform::HttpResponse response = platform::http_send(request);
    // An error page has a body too; without the status check it would pass for the file's bytes.
    if (!response.completed || response.status != 200)
        return {};
    return QByteArray::fromStdString(response.body);
}

std::optional<TestWordPress> TestWordPress::new_account(const std::string& role) const {
    const QString name = unique_name(QString::fromStdString(role));
    const nlohmann::json user =
        post(QStringLiteral("/wp/v2/users"),
             {{"username", name.toStdString()},
              {"email", name.toStdString() + "@example.invalid"},
              {"password", "pw-" + std::to_string(QRandomGenerator::global()->generate64())},
              {"roles", {role}}});
    // WordPress reports a refusal as a JSON object as well, so only the presence of "id" shows
    // that the user exists.
    if (!user.is_object() || !user.contains("id"))
        return std::nullopt;
    const nlohmann::json password =
        post(QStringLiteral("/wp/v2/users/%1/application-passwords").arg(user.at("id").get<long long>()),
             {{"name", "tandrel-tests"}});
    if (!password.is_object() || !password.contains("password"))
        return std::nullopt;
    // The subscriber and plain_url fields stay empty in the new account's copy.
    return TestWordPress{url, name, QString::fromStdString(password.at("password").get<std::string>())};
}

std::optional<TestWordPress> test_wordpress() {
    TestWordPress site{qEnvironmentVariable("TANDREL_WP_URL"),
                       qEnvironmentVariable("TANDREL_WP_USER"),
                       qEnvironmentVariable("TANDREL_WP_APP_PASSWORD"),
                       qEnvironmentVariable("TANDREL_WP_SUBSCRIBER_USER"),
                       qEnvironmentVariable("TANDREL_WP_SUBSCRIBER_PASSWORD"),
                       qEnvironmentVariable("TANDREL_WP_PLAIN_URL")};
    // Only these three are required; tests that use the subscriber or the plain address must
    // expect them to be empty.
    if (site.url.isEmpty() || site.user.isEmpty() || site.app_password.isEmpty())
        return std::nullopt;
    return site;
}

QString unique_name(const QString& base) {
    // Drawn once per process, while the counter grows with each call: "rome" may become
    // "rome_48213_1", then "rome_48213_2".
    static const QString process_token = QString::number(QRandomGenerator::global()->generate() % 1000000);
    static std::atomic<int> counter{0};
    return QStringLiteral("%1_%2_%3").arg(base, process_token).arg(++counter);
}
