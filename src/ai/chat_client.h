#pragma once

#include "core/log_sink.h"
#include "model_failure_hint.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

class SettingsStore;
struct AiTarget;

// What the model answered: the value at choices[0].message.content, as the server sent it.
// It is text with every server we know, but nothing guarantees that.
struct ChatReply {
    nlohmann::json content;

    bool is_text() const { return content.is_string(); }
    QString text() const; // empty unless is_text()
    // Carries nothing, the way "no answer" looks in any JSON type: "", [], {}, 0, false, null.
    bool is_empty() const;
};

// The value at choices[0].message.content of a 200 reply's body, or why it cannot be read (the
// body is not JSON, nests too deep, or lacks that path). A null content is returned as it is.
struct ChatContent {
    std::optional<nlohmann::json> content;
    QString error;
};
ChatContent read_chat_content(const std::string& body);

struct ChatOutcome {
    // Nothing when the server answered another status than 200 (not logged), when the request or
    // the reading of the reply failed (logged as "API接続エラー: {error}"), or when the content is
    // null.
    std::optional<ChatReply> reply;
    // What the server answered when it refused the request with another status than 200, from
    // refused_request_text(); empty otherwise.
    QString refusal;
    // The same refusal as the server sent it (status 0 when there was none).
    ChatRefusal refused;
};
// Sends one user message with the target's model to the target's server.
ChatOutcome ask_model(const AiTarget& target, const LogFn& log, const QString& prompt);

// ask_model's reply, with `model` sent to the server that the settings choose now; a refusal goes
// to `refusal` when given.
std::optional<ChatReply> call_ai_api(const SettingsStore& settings, const LogFn& log, const QString& model,
                                     const QString& prompt, ChatRefusal* refusal = nullptr);

// A short English text for an image prompt: "scenery" for an empty text, ASCII text as it is,
// anything else translated by the model ("illustration" when that gives nothing; when the server
// does not know the model, a hint says so).
QString translate_to_english(const SettingsStore& settings, const LogFn& log, const QString& text);

// Whether `text` is made only of ASCII letters and digits, white space and , . _ -
bool is_plain_ascii_keyword(const QString& text);
