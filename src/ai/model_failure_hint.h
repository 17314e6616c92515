#pragma once

#include "ai_endpoint.h"

#include <QString>

#include <optional>
#include <string>

// A chat request the language-model server answered with another status than 200.
struct ChatRefusal {
    long status = 0;
    std::string body;
};

// What the user can do when the server says it does not know the model that was sent, or has no
// model loaded: which name went out, which settings key holds it and where ⚙ 設定 shows it.
// Nothing for any other refusal.
std::optional<QString> model_failure_hint(AiService service, const ChatRefusal& refusal, const QString& model,
                                          const std::string& model_key);
