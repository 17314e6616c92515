/*
 * Prepares and sends the HTTP requests of a picture generation. swarm_base_url gives the address
 * the requests start from; the session id goes with prompt, model and size into generation_body,
 * whose text send_generation posts, and download_picture fetches a picture by its address. Each
 * exchange hands back its response unjudged, apart from the probe, which reduces it to a bool.
 */
#include "swarm_requests.h"

#include "core/run_progress.h"
#include "core/settings_store.h"

#include <QList>

#include <limits>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr std::size_t max_picture_bytes = 256u * 1024 * 1024;

platform::HttpResponse post_json(const std::string& url, std::string body, std::chrono::milliseconds limit) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {"Content-Type: application/json"};
    request.body = std::move(body);
    request.connect_timeout = limit;
    request.wait_timeout = limit;
    // A named local, so it lives until http_send has returned; a bare temporary would end before
    // the request starts.
    const WaitingFor waiting(QStringLiteral("SwarmUI の応答"));
    return platform::http_send(request);
}

// A whole number as Python's int() reads one: white space around it, an optional sign, decimal
// digits of any script. Nothing when the text is not one or does not fit in 64 bits.
std::optional<long long> whole_number(const QString& text) {
    // Code points, not UTF-16 units, so that a digit outside the basic plane counts as one
    // character.
    const QList<uint> code_points = text.trimmed().toUcs4();
    qsizetype at = 0;
    bool negative = false;
    if (at < code_points.size() && (code_points[at] == u'+' || code_points[at] == u'-')) {
        negative = code_points[at] == u'-';
        ++at;
    }
    if (at == code_points.size())
        return std::nullopt;
    long long value = 0;
    for (; at < code_points.size(); ++at) {
        const int digit = QChar::digitValue(char32_t(code_points[at]));
        // digitValue also accepts digits such as a superscript two, which Python's int() refuses;
        // the category test excludes them.
        if (digit < 0 || QChar::category(char32_t(code_points[at])) != QChar::Number_DecimalDigit)
            return std::nullopt;
        // Tested before multiplying, as signed overflow is undefined. At 922337203685477580 a next
        // digit 7 still fits, while 8 makes the limit 922337203685477579 and ends the parse.
        if (value > (std::numeric_limits<long long>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace

std::string swarm_base_url(const SettingsStore& settings) {
    QString base = settings.text("SWARM_URL", QStringLiteral("http://127.0.0.1:7801"));
    // The API paths appended later begin with "/", so a slash left here would be doubled.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base.toStdString();
}

bool swarm_answers(const std::string& base_url, std::chrono::milliseconds limit) {
    platform::HttpRequest probe;
    probe.url = base_url;
    probe.connect_timeout = limit;
    probe.wait_timeout = limit;
    return platform::http_send(probe).completed;
}

bool keyword_needs_translation(const QString& keyword) {
    for (const QChar c : keyword) {
        const char16_t u = c.unicode();
        if ((u >= 0x3041 && u <= 0x3093) || (u >= 0x30A1 && u <= 0x30F6) || (u >= 0x4E9C && u <= 0x7199))
            return true;
    }
    return false;
}

ImageSize parse_image_size(const QString& width, const QString& height) {
    const std::optional<long long> w = whole_number(width);
    const std::optional<long long> h = whole_number(height);
    // One unreadable side discards the other too: "512" and "abc" give 1024 x 1024.
    if (!w || !h)
        return {};
    return {*w, *h};
}

QString generation_prompt(const QString& keyword, const QString& extra_prompt) {
    // The two-argument arg fills both places in one pass, so a "%2" inside the keyword stays plain
    // text.
    return QStringLiteral("masterpiece, best quality, %1, %2, professional illustration")
        .arg(keyword, extra_prompt);
}

std::string generation_body(const nlohmann::json& session_id, const QString& prompt, const QString& model,
                            ImageSize size) {
    // ordered_json keeps the order of insertion; plain json would sort the keys.
    nlohmann::ordered_json body;
    body["session_id"] = session_id;
    body["prompt"] = prompt.toStdString();
    body["negative_prompt"] = "bad anatomy, text, low quality";
    body["model"] = model.toStdString();
    body["images"] = 1;
    body["width"] = size.width;
    body["height"] = size.height;
    body["cfg_scale"] = 7;
    body["steps"] = 25;
    body["sampler"] = "euler_a";
    return body.dump();
}

platform::HttpResponse send_new_session(const std::string& base_url) {
    return post_json(base_url + "/API/GetNewSession", "{}", 15s);
}

platform::HttpResponse send_generation(const std::string& base_url, const std::string& body) {
    return post_json(base_url + "/API/GenerateText2Image", body, 600s);
}

platform::HttpResponse download_picture(const std::string& url) {
    platform::HttpRequest request;
    request.url = url;
    request.connect_timeout = 60s;
    request.wait_timeout = 60s;
    request.max_response_bytes = max_picture_bytes;
    const WaitingFor waiting(QStringLiteral("SwarmUI の応答"));
    return platform::http_send(request);
}
