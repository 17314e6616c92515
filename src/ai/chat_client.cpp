/*
 * Both functions here put a question to the model through ask_model_for_text and turn its outcome
 * into their own logging and fallback. They take the server from ai_target for the keywords use;
 * call_ai_api replaces the model in it, while translate_to_english keeps the configured one and
 * settles empty and ASCII input before any request. The first reports trouble as an empty
 * optional, the second as a stock word.
 */
#include "chat_client.h"

#include "ai_endpoint.h"
#include "core/settings_store.h"
#include "platform/bounded_json.h"

#include <string>

std::optional<ChatReply> call_ai_api(const SettingsStore& settings, const LogFn& log, const QString& model,
                                     const QString& prompt) {
    AiTarget target = ai_target(settings, ModelUse::keywords);
    // Only the model name is swapped; the rest of the target stays as the settings gave it.
    target.model = model;
    ModelText answer = ask_model_for_text(target, ModelUse::keywords, prompt, log, TextReading::as_sent);
    if (answer.outcome == ModelText::Outcome::failed)
        log(answer.connection_error());
    // A refusal and a failure carry no content either.
    if (answer.reply.content.is_null())
        return std::nullopt;
    // answer.reply is a member, which a plain return would copy, so the move is spelled out.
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

// Testing begin < end before each index keeps a text made only of `c` in range: both ends meet and
// the result is empty. Whole runs go, not just one character.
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
    const ModelText answer =
        ask_model_for_text(target, ModelUse::keywords, prompt, log, TextReading::as_sent);
    switch (answer.outcome) {
    case ModelText::Outcome::text: {
        // White space goes first, because a quote followed by a newline is not yet at the end.
        // Double quotes come off before single ones, so "'cat'" gives cat.
        QString cleaned = answer.text.trimmed();
        cleaned = strip_ends(cleaned, QLatin1Char('"'));
        cleaned = strip_ends(cleaned, QLatin1Char('\''));
        cleaned.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return cleaned;
    }
    case ModelText::Outcome::empty:
        break;
    case ModelText::Outcome::not_text:
        log(QStringLiteral("⚠️ 翻訳失敗: the reply's content is not text: %1")
                .arg(QString::fromStdString(platform::json_excerpt(answer.reply.content))));
        break;
    case ModelText::Outcome::refused:
        if (answer.hint)
            log(*answer.hint);
        break;
    case ModelText::Outcome::failed:
        log(answer.connection_error());
        break;
    }
    // Reached by every outcome except text, which returns inside the switch.
    return QStringLiteral("illustration");
}
