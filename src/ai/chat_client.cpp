#include "chat_client.h"

#include "ai_endpoint.h"
#include "core/settings_store.h"
#include "platform/bounded_json.h"

#include <string>

bool ChatReply::is_empty() const {
    if (content.is_string() || content.is_array() || content.is_object())
        return content.empty() || (content.is_string() && content.get<std::string>().empty());
    if (content.is_boolean())
        return !content.get<bool>();
    if (content.is_number())
        return content.get<double>() == 0;
    return content.is_null();
}

QString ChatReply::text() const {
    return is_text() ? QString::fromStdString(content.get<std::string>()) : QString();
}

ChatContent read_chat_content(const std::string& body) {
    platform::JsonParseError error = platform::JsonParseError::None;
    nlohmann::json parsed = platform::parse_json_bounded(body, &error);
    if (error == platform::JsonParseError::TooDeep)
        return {std::nullopt,
                QStringLiteral("the reply nests deeper than %1 levels").arg(platform::max_json_depth)};
    const QString excerpt = QString::fromStdString(platform::text_excerpt(body, 200));
    if (parsed.is_discarded())
        return {std::nullopt, QStringLiteral("the reply is not JSON: %1").arg(excerpt)};
    const nlohmann::json::json_pointer content_path("/choices/0/message/content");
    if (!parsed.contains(content_path))
        return {std::nullopt, QStringLiteral("the reply has no choices[0].message.content: %1").arg(excerpt)};
    return {std::move(parsed.at(content_path)), {}};
}

ChatOutcome ask_model(const AiTarget& target, const LogFn& log, const QString& prompt) {
    const platform::HttpResponse response = send_chat_request(target, {{QStringLiteral("user"), prompt}});
    auto fail = [&log](const QString& error) {
        log(QStringLiteral("API接続エラー: %1").arg(error));
        return ChatOutcome{};
    };
    if (!response.completed)
        return fail(QString::fromStdString(response.error));
    if (response.status != 200)
        return {std::nullopt, refused_request_text(response), {response.status, response.body}};

    ChatContent read = read_chat_content(response.body);
    if (!read.content)
        return fail(read.error);
    ChatReply reply{std::move(*read.content)};
    if (reply.content.is_null())
        return {};
    return {std::move(reply), {}};
}

std::optional<ChatReply> call_ai_api(const SettingsStore& settings, const LogFn& log, const QString& model,
                                     const QString& prompt, ChatRefusal* refusal) {
    AiTarget target = ai_target(settings, ModelUse::keywords);
    target.model = model;
    ChatOutcome answer = ask_model(target, log, prompt);
    if (refusal)
        *refusal = std::move(answer.refused);
    return std::move(answer.reply);
}

bool is_plain_ascii_keyword(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ascii_word =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!ascii_word && !c.isSpace() && u != u',' && u != u'.' && u != u'_' && u != u'-')
            return false;
    }
    return true;
}

namespace {

QString strip_ends(QString text, QChar c) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == c)
        ++begin;
    while (end > begin && text[end - 1] == c)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString translate_to_english(const SettingsStore& settings, const LogFn& log, const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("scenery");
    if (is_plain_ascii_keyword(text))
        return text;

    const AiTarget target = ai_target(settings, ModelUse::keywords);
    log(QStringLiteral("🔤 [%1] 翻訳中: %2").arg(target.server.service_type, text));
    const QString prompt =
        QStringLiteral("Translate the following Japanese keyword to simple English for an image "
                       "generation prompt. Output only the translated word: ") +
        text;
    const ChatOutcome answer = ask_model(target, log, prompt);
    if (const std::optional<QString> hint =
            model_failure_hint(ai_service_of(target.server.service_type), answer.refused, target.model,
                               keyword_model_key(ai_service_of(target.server.service_type))))
        log(*hint);
    const std::optional<ChatReply>& reply = answer.reply;
    if (!reply || reply->is_empty())
        return QStringLiteral("illustration");
    if (!reply->is_text()) {
        log(QStringLiteral("⚠️ 翻訳失敗: the reply's content is not text: %1")
                .arg(QString::fromStdString(platform::json_excerpt(reply->content))));
        return QStringLiteral("illustration");
    }
    QString cleaned = reply->text().trimmed();
    cleaned = strip_ends(cleaned, QLatin1Char('"'));
    cleaned = strip_ends(cleaned, QLatin1Char('\''));
    cleaned.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return cleaned;
}
