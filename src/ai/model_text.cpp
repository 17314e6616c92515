/*
 * Sends a chat request and sorts what comes back into one ModelText, so callers switch on an
 * outcome instead of inspecting HTTP and JSON. The response passes a fixed order of gates:
 * completed, status 200, a readable content path, then the kind of value found there. ChatReply
 * keeps that raw value, and only real text goes on to read_text, where reasoning may be removed.
 */
#include "model_text.h"

#include "core/text_rules.h"
#include "platform/bounded_json.h"
#include "reasoning_block.h"

// nlohmann's empty() is false for a string even when it is "", so strings need the second test. A
// single space is not empty, and 0.0 counts like 0.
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
    // Checked before is_discarded(), so that excessive depth gets its own message and not the
    // general one.
    if (error == platform::JsonParseError::TooDeep)
        return {std::nullopt,
                QStringLiteral("the reply nests deeper than %1 levels").arg(platform::max_json_depth)};
    const QString excerpt = QString::fromStdString(platform::text_excerpt(body, 200));
    if (parsed.is_discarded())
        return {std::nullopt, QStringLiteral("the reply is not JSON: %1").arg(excerpt)};
    const nlohmann::json::json_pointer content_path("/choices/0/message/content");
    // contains() answers false for a missing step, such as an empty choices array, where at()
    // would throw. A null content passes and fills the optional with a JSON null, which is not the
    // same as nullopt.
    if (!parsed.contains(content_path))
        return {std::nullopt, QStringLiteral("the reply has no choices[0].message.content: %1").arg(excerpt)};
    return {std::move(parsed.at(content_path)), {}};
}

QString ModelText::connection_error() const {
    return QStringLiteral("API接続エラー: %1").arg(error);
}

namespace {

QString read_text(const QString& text, TextReading reading, const LogFn& log) {
    switch (reading) {
    case TextReading::as_sent:
        break;
    case TextReading::without_reasoning:
        return without_reasoning(text, log);
    case TextReading::trimmed_without_reasoning:
        // Trimming first keeps leading white space out of the logged count of removed characters.
        return without_reasoning(trim_text(text), log);
    }
    return text;
}

} // namespace

ModelText ask_model_for_text(const AiTarget& target, ModelUse use, const std::vector<ChatMessage>& messages,
                             const LogFn& log, TextReading reading) {
    const platform::HttpResponse response = send_chat_request(target, messages);
    // A new ModelText starts as failed, so the early returns for a broken request or an unreadable
    // reply set just the error.
    ModelText answer;
    if (!response.completed) {
        answer.error = QString::fromStdString(response.error);
        return answer;
    }
    if (response.status != 200) {
        answer.outcome = ModelText::Outcome::refused;
        answer.error = refused_request_text(response);
        const AiService service = ai_service_of(target.server.service_type);
        answer.hint = model_failure_hint(service, {response.status, response.body}, target.model,
                                         model_key(service, use));
        return answer;
    }

    ChatContent read = read_chat_content(response.body);
    if (!read.content) {
        answer.error = std::move(read.error);
        return answer;
    }
    answer.reply.content = std::move(*read.content);
    // Emptiness is tested before the type: "" is a string too and would otherwise count as text,
    // while [] or null would come out as not_text.
    if (answer.reply.is_empty()) {
        answer.outcome = ModelText::Outcome::empty;
    } else if (!answer.reply.is_text()) {
        answer.outcome = ModelText::Outcome::not_text;
    } else {
        answer.outcome = ModelText::Outcome::text;
        answer.text = read_text(answer.reply.text(), reading, log);
    }
    return answer;
}

ModelText ask_model_for_text(const AiTarget& target, ModelUse use, const QString& prompt, const LogFn& log,
                             TextReading reading) {
    return ask_model_for_text(target, use, {{QStringLiteral("user"), prompt}}, log, reading);
}
