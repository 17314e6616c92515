#pragma once

#include "platform/http_client.h"

#include <QString>

#include <chrono>
#include <string>
#include <vector>

class SettingsStore;

// How the language-model server is reached: which service, at which address, with which model.
enum class AiService { Ollama, LmStudio };

// Exactly "Ollama" selects Ollama; every other value, an empty one included, LM Studio.
AiService ai_service_of(const QString& service_type);
AiService current_ai_service(const SettingsStore& settings);

// OLLAMA_URL / LMSTUDIO_URL when set (trimmed, without trailing "/" and a trailing "/v1"),
// else the service's fixed local address.
std::string ai_base_url(const SettingsStore& settings, AiService service);
// "http://localhost:11434" or "http://localhost:1234".
std::string default_base_url(AiService service);
std::string normalise_base_url(const QString& url);

// "Ollama" or "LM Studio", as the windows name the service.
QString ai_service_name(AiService service);

// The settings key of the model used for keyword tables and translation, and for articles.
std::string keyword_model_key(AiService service);
std::string article_model_key(AiService service);

enum class ProbeOutcome {
    Ready,       // status 200
    OtherStatus, // an answer with any other status
    NoAnswer,    // refused, timed out, or any other failure
};
// The readiness probe: GET of the root (Ollama) or of /v1/models (LM Studio), `limit` for
// connecting and for each wait.
ProbeOutcome probe_ai_service(const SettingsStore& settings, AiService service,
                              std::chrono::milliseconds limit);

struct ChatMessage {
    QString role;
    QString content;
};
// {"model":…,"messages":[{"role":…,"content":…},…],"temperature":0.7}, model sent as given.
std::string chat_request_body(const QString& model, const std::vector<ChatMessage>& messages);
// POST /v1/chat/completions with a 300 s limit for connecting and for each wait.
platform::HttpResponse send_chat_request(const SettingsStore& settings, const QString& model,
                                         const std::vector<ChatMessage>& messages);
