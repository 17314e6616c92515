#pragma once

#include "ai_endpoint.h"
#include "core/log_sink.h"
#include "model_failure_hint.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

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

// How the text of an answer is read.
enum class TextReading {
    as_sent,
    without_reasoning,         // the model's reasoning before the answer removed (without_reasoning)
    trimmed_without_reasoning, // trimmed first, then the reasoning removed
};

// What asking the model for text came to. Nothing of it has been logged, apart from the line that
// says how much reasoning was removed.
struct ModelText {
    enum class Outcome {
        text,     // `text` holds the answer
        empty,    // the content carries nothing (ChatReply::is_empty), a null content included
        not_text, // the content is a value other than text
        refused,  // the server answered another status than 200
        failed,   // the request failed, or the reply is no chat reply
    };
    Outcome outcome = Outcome::failed;
    // text: the answer read as asked; it may be empty when all of it was reasoning.
    QString text;
    // refused: the server's answer for one log line (refused_request_text); failed: what went wrong.
    QString error;
    // refused: what the user can do when the server lacks the model that was sent.
    std::optional<QString> hint;
    // text, empty, not_text: the content as the server sent it; null otherwise.
    ChatReply reply;

    // "API接続エラー: {error}", the line a failed request is reported with.
    QString connection_error() const;
};

// Sends `messages` with the target's model to the target's server. `use` says which settings key
// holds that model, for the hint.
ModelText ask_model_for_text(const AiTarget& target, ModelUse use, const std::vector<ChatMessage>& messages,
                             const LogFn& log, TextReading reading);
// The same with one user message.
ModelText ask_model_for_text(const AiTarget& target, ModelUse use, const QString& prompt, const LogFn& log,
                             TextReading reading);
