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

// The server chosen by AI_SERVICE_TYPE, with its address.
struct AiServer {
    AiService service = AiService::LmStudio;
    QString service_type; // AI_SERVICE_TYPE as stored, for log lines
    std::string base_url;
};
AiServer chosen_ai_server(const SettingsStore& settings);

// The server a run talks to and the model it asks for. A run reads both once, at its start, so a
// change of the settings while it waits (for LM Studio to start, say) cannot send one server's
// model to the other server.
struct AiTarget {
    AiServer server;
    QString model; // sent as stored, even when empty
};
enum class ModelUse { keywords, articles }; // keyword tables and translation; articles
// keyword_model_key or article_model_key.
std::string model_key(AiService service, ModelUse use);
AiTarget ai_target(const SettingsStore& settings, ModelUse use);

enum class ProbeOutcome {
    Ready,       // status 200
    OtherStatus, // an answer with any other status
    NoAnswer,    // refused, timed out, or any other failure
};
// The readiness probe: GET of the root (Ollama) or of /v1/models (LM Studio), `limit` for
// connecting and for each wait.
ProbeOutcome probe_ai_service(const AiServer& server, std::chrono::milliseconds limit);

struct ChatMessage {
    QString role;
    QString content;
};
// {"model":…,"messages":[{"role":…,"content":…},…],"temperature":0.7}, model sent as given.
std::string chat_request_body(const QString& model, const std::vector<ChatMessage>& messages);
// POST /v1/chat/completions with a 300 s limit for connecting and for each wait.
platform::HttpResponse send_chat_request(const AiTarget& target, const std::vector<ChatMessage>& messages);

// What a server that refused a chat request answered, for one log line: "HTTP {status}", then
// the start of the body on one line when there is one.
QString refused_request_text(const platform::HttpResponse& response);
