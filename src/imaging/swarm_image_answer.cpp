#include "swarm_image_answer.h"

#include "platform/bounded_json.h"
#include "platform/http_client.h"

#include <QStringList>
#include <nlohmann/json.hpp>

PictureForm picture_form(const QString& element) {
    if (element.startsWith(QStringLiteral("http")))
        return PictureForm::Address;
    if (element.endsWith(QStringLiteral(".png")) || element.endsWith(QStringLiteral(".jpg")) ||
        element.endsWith(QStringLiteral(".jpeg")))
        return PictureForm::ServerPath;
    return PictureForm::Base64;
}

AnswerPicture first_picture_element(const std::string& body) {
    const nlohmann::json answer = platform::parse_json_bounded(body);
    if (answer.is_discarded())
        return {std::nullopt, QStringLiteral("the generation answer is not JSON: %1")
                                  .arg(QString::fromStdString(platform::text_excerpt(body, 200)))};
    // SwarmUI reports its own errors as {"error": ...} with status 200: no pictures, no result.
    if (!answer.is_object() || !answer.contains("images") || !answer.at("images").is_array() ||
        answer.at("images").empty())
        return {};
    const nlohmann::json& first = answer.at("images").at(0);
    if (!first.is_string())
        return {std::nullopt, QStringLiteral("the first picture is not text: %1")
                                  .arg(QString::fromStdString(platform::json_excerpt(first)))};
    return {QString::fromStdString(first.get<std::string>()), std::nullopt};
}

std::string server_path_url(const std::string& base_url, const QString& element) {
    qsizetype start = 0;
    while (start < element.size() && element[start] == QLatin1Char('/'))
        ++start;
    const QStringList segments = element.mid(start).split(QLatin1Char('/'));
    std::string url = base_url + "/";
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            url += '/';
        url += platform::percent_encode(segments[i].toStdString());
    }
    return url;
}

DecodedPicture decode_base64_picture(const QString& element) {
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
