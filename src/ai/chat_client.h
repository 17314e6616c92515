#pragma once

#include "core/log_sink.h"
#include "model_text.h"

#include <QString>

#include <optional>

class SettingsStore;

// The model's reply to one user message, with `model` sent to the server that the settings choose
// now. Nothing when the server answered another status than 200 (not logged), when the request or
// the reading of the reply failed (logged as "API接続エラー: {error}"), or when the content is null.
std::optional<ChatReply> call_ai_api(const SettingsStore& settings, const LogFn& log, const QString& model,
                                     const QString& prompt);

// A short English text for an image prompt: "scenery" for an empty text, ASCII text as it is,
// anything else translated by the model ("illustration" when that gives nothing; when the server
// does not know the model, a hint says so).
QString translate_to_english(const SettingsStore& settings, const LogFn& log, const QString& text);

// Whether `text` is made only of ASCII letters and digits, white space and , . _ -
bool is_plain_ascii_keyword(const QString& text);
