/*
 * Turns the body of a generation answer into something that can be fetched or stored.
 * first_picture_element pulls the first entry of `images` out of the JSON, picture_form sorts that
 * text into one of three kinds, and the kind decides which function fits: absolute_picture_url and
 * server_path_url build an address, decode_base64_picture yields bytes. The functions share no
 * state, and an unusable body or picture text is reported as text in the result.
 */
#include "swarm_image_answer.h"

#include "platform/bounded_json.h"
#include "platform/http_client.h"

#include <nlohmann/json.hpp>

PictureForm picture_form(const QString& element) {
    if (element.startsWith(QStringLiteral("http")))
        return PictureForm::Address;
    if (element.endsWith(QStringLiteral(".png")) || element.endsWith(QStringLiteral(".jpg")) ||
        element.endsWith(QStringLiteral(".jpeg")))
        return PictureForm::ServerPath;
    return PictureForm::Base64;
}

namespace {

constexpr std::size_t max_swarm_error_bytes = 300;

// SwarmUI's error text as one log line: line breaks and other controls become blanks, and a long
// text (a stack trace, a page) is cut.
QString one_line(const std::string& text) {
    // The cut comes first; the loop then swaps characters one for one, and a blank takes no more
    // UTF-8 bytes than what it replaces, so the line cannot outgrow the excerpt.
    QString line = QString::fromStdString(platform::text_excerpt(text, max_swarm_error_bytes));
    for (QChar& c : line) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return line;
}

std::optional<QString> swarm_error(const nlohmann::json& answer) {
    if (!answer.is_object() || !answer.contains("error"))
        return std::nullopt;
    const nlohmann::json& error = answer.at("error");
    // An `error` that is not a string, such as an object, is shown as JSON text instead of being
    // dropped.
    return one_line(error.is_string() ? error.get<std::string>()
                                      : platform::json_excerpt(error, max_swarm_error_bytes));
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool escape_at(const std::string& text, std::size_t at) {
    // The bound is checked before the two digits are read: in "%4" at 0, 2 < 2 fails and the text
    // counts as no escape.
    return text[at] == '%' && at + 2 < text.size() && is_hex(text[at + 1]) && is_hex(text[at + 2]);
}

// Each segment of a "/"-separated path percent-encoded; with `keep_escapes`, an "%XX" stays.
std::string encoded_path(const std::string& path, bool keep_escapes) {
    std::string url;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string segment = path.substr(start, slash == std::string::npos ? slash : slash - start);
        // `plain` is where the run not yet written begins. For "a b%20c" with `keep_escapes`, the
        // escape at 3 first flushes "a b" encoded, then "%20" goes out unchanged, `plain` becomes
        // 6 and the tail "c" follows after the loop.
        std::size_t plain = 0;
        for (std::size_t at = 0; at < segment.size(); ++at) {
            if (keep_escapes && escape_at(segment, at)) {
                url += platform::percent_encode(segment.substr(plain, at - plain));
                url += segment.substr(at, 3);
                // Together with the loop's own step this passes all three characters of the
                // escape.
                at += 2;
                plain = at + 1;
            }
        }
        url += platform::percent_encode(segment.substr(plain));
        if (slash == std::string::npos)
            return url;
        url += '/';
        start = slash + 1;
    }
}

// Only what may not stand anywhere in an address is encoded: a query's "=", "&" and "+" keep
// their meaning.
std::string encoded_query(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    static constexpr std::string_view forbidden = "\"<>\\^`{|}";
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Unsigned, so that UTF-8 bytes from 0x80 up meet the 0x7F test and give a valid index
        // into `hex`: 0xC3 becomes "%C3".
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool stray_percent = byte == '%' && !escape_at(text, at);
        if (byte <= 0x20 || byte >= 0x7F || forbidden.find(char(byte)) != std::string_view::npos ||
            stray_percent) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += char(byte);
        }
    }
    return out;
}

} // namespace

AnswerPicture first_picture_element(const std::string& body) {
    const nlohmann::json answer = platform::parse_json_bounded(body);
    if (answer.is_discarded())
        return {std::nullopt,
                QStringLiteral("the generation answer is not JSON: %1")
                    .arg(QString::fromStdString(platform::text_excerpt(body, 200))),
                std::nullopt};
    // SwarmUI reports its own errors as {"error": ...} with status 200: no pictures, no result.
    if (!answer.is_object() || !answer.contains("images") || !answer.at("images").is_array() ||
        answer.at("images").empty())
        return {std::nullopt, std::nullopt, swarm_error(answer)};
    const nlohmann::json& first = answer.at("images").at(0);
    if (!first.is_string())
        return {std::nullopt,
                QStringLiteral("the first picture is not text: %1")
                    .arg(QString::fromStdString(platform::json_excerpt(first))),
                std::nullopt};
    return {QString::fromStdString(first.get<std::string>()), std::nullopt, std::nullopt};
}

std::string server_path_url(const std::string& base_url, const QString& element) {
    qsizetype start = 0;
    while (start < element.size() && element[start] == QLatin1Char('/'))
        ++start;
    // No escapes are kept: the element is a raw path, so a "%" in a file name is itself encoded.
    return base_url + "/" + encoded_path(element.mid(start).toStdString(), false);
}

std::string absolute_picture_url(const QString& element) {
    const std::string address = element.toStdString();
    const std::size_t scheme_end = address.find("://");
    const std::size_t authority = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    const std::size_t path = std::min(address.find_first_of("/?#", authority), address.size());
    const std::size_t rest = std::min(address.find_first_of("?#", path), address.size());
    return address.substr(0, path) + encoded_path(address.substr(path, rest - path), true) +
           encoded_query(address.substr(rest));
}

DecodedPicture decode_base64_picture(const QString& element) {
    // Without a comma lastIndexOf gives -1, and the added 1 makes the payload start at 0.
    const QString payload = element.mid(element.lastIndexOf(QLatin1Char(',')) + 1);
    QByteArray cleaned;
    cleaned.reserve(payload.size());
    for (const QChar c : payload) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' ||
            u == u'/' || u == u'=')
            cleaned.append(static_cast<char>(u));
    }
    // Qt would take unpadded text; RFC 4648 asks for whole groups of four.
    if (cleaned.size() % 4 != 0)
        return {{},
                QStringLiteral("Base64 text of %1 characters is not a whole number of 4-character groups")
                    .arg(cleaned.size())};
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(cleaned, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {{}, QStringLiteral("the picture's Base64 text does not decode")};
    return {std::move(decoded.decoded), std::nullopt};
}
