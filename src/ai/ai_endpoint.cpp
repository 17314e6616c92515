/*
 * Turns the stored settings into the server and model for a run, and sends that server its
 * readiness probe and chat requests. ai_target takes the server from chosen_ai_server, then uses
 * that server's service to find the model's key. Once a target is built, the requests read no
 * settings, only the values held in it. No state is kept between calls, and a failed request is
 * reported through the returned outcome or response.
 */
#include "ai_endpoint.h"

#include "core/run_progress.h"
#include "core/settings_store.h"
#include "platform/bounded_json.h"

#include <nlohmann/json.hpp>

AiService ai_service_of(const QString& service_type) {
    return service_type == QStringLiteral("Ollama") ? AiService::Ollama : AiService::LmStudio;
}

std::string default_base_url(AiService service) {
    return service == AiService::Ollama ? "http://localhost:11434" : "http://localhost:1234";
}

// The request paths add "/v1" themselves, so a configured one has to go or it would appear twice.
// Slashes are dropped first so that "/v1/" is recognised, and again for what the cut lays bare:
// "host:1234//v1/" becomes "host:1234//v1", then "host:1234/", then "host:1234".
std::string normalise_base_url(const QString& url) {
    QString base = url.trimmed();
    auto drop_slashes = [&base] {
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
    };
    drop_slashes();
    if (base.endsWith(QStringLiteral("/v1")))
        base.chop(3);
    drop_slashes();
    return base.toStdString();
}

std::string ai_base_url(const SettingsStore& settings, AiService service) {
    const QString configured = settings.text(service == AiService::Ollama ? "OLLAMA_URL" : "LMSTUDIO_URL");
    std::string base = normalise_base_url(configured);
    // Tested after normalising, so a setting of only blanks, slashes or "/v1" also falls back to
    // the default address.
    return base.empty() ? default_base_url(service) : base;
}

QString ai_service_name(AiService service) {
    return service == AiService::Ollama ? QStringLiteral("Ollama") : QStringLiteral("LM Studio");
}

// LM Studio has one model setting for both uses, while Ollama has one for each, so changing
// LMSTUDIO_MODEL affects tables and articles alike.
std::string keyword_model_key(AiService service) {
    return service == AiService::Ollama ? "MODEL_CSV" : "LMSTUDIO_MODEL";
}

std::string article_model_key(AiService service) {
    return service == AiService::Ollama ? "MODEL_HTML" : "LMSTUDIO_MODEL";
}

AiServer chosen_ai_server(const SettingsStore& settings) {
    AiServer server;
    server.service_type = settings.text("AI_SERVICE_TYPE");
    server.service = ai_service_of(server.service_type);
    server.base_url = ai_base_url(settings, server.service);
    return server;
}

std::string model_key(AiService service, ModelUse use) {
    return use == ModelUse::keywords ? keyword_model_key(service) : article_model_key(service);
}

AiTarget ai_target(const SettingsStore& settings, ModelUse use) {
    AiTarget target{chosen_ai_server(settings), {}};
    // The key depends on the service just read into the target, which keeps model and address from
    // belonging to different services.
    target.model = settings.text(model_key(target.server.service, use));
    return target;
}

ProbeOutcome probe_ai_service(const AiServer& server, std::chrono::milliseconds limit) {
    platform::HttpRequest request;
    request.url = server.base_url + (server.service == AiService::Ollama ? "/" : "/v1/models");
    request.connect_timeout = limit;
    request.wait_timeout = limit;
    // The body is never looked at; a small cap keeps a chatty server from costing anything.
    request.max_response_bytes = 1024 * 1024;
    const platform::HttpResponse response = platform::http_send(request);
    // Checked before the status, which means something only when an answer arrived.
    if (!response.completed)
        return ProbeOutcome::NoAnswer;
    return response.status == 200 ? ProbeOutcome::Ready : ProbeOutcome::OtherStatus;
}

std::string chat_request_body(const QString& model, const std::vector<ChatMessage>& messages) {
    // The ordered type keeps the members in the order they are added; the plain json type would
    // sort them by name.
    nlohmann::ordered_json body;
    body["model"] = model.toStdString();
    // Set explicitly so that an empty message list is sent as [] and not as null.
    body["messages"] = nlohmann::ordered_json::array();
    for (const ChatMessage& message : messages)
        body["messages"].push_back(
            {{"role", message.role.toStdString()}, {"content", message.content.toStdString()}});
    body["temperature"] = 0.7;
    return body.dump();
}

platform::HttpResponse send_chat_request(const AiTarget& target, const std::vector<ChatMessage>& messages) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = target.server.base_url + "/v1/chat/completions";
    request.headers = {"Content-Type: application/json"};
    request.body = chat_request_body(target.model, messages);
    request.connect_timeout = std::chrono::seconds(300);
    request.wait_timeout = std::chrono::seconds(300);
    // It has to be a named object: it then lives until http_send has returned, where a temporary
    // would end before the request began.
    const WaitingFor waiting(ai_service_name(ai_service_of(target.server.service_type)) +
                             QStringLiteral(" の応答"));
    return platform::http_send(request);
}

QString refused_request_text(const platform::HttpResponse& response) {
    const QString status = QStringLiteral("HTTP %1").arg(response.status);
    // simplified() folds line breaks and runs of blanks into single spaces, so status 404 with the
    // body "model\n not found" gives "HTTP 404: model not found". A body of blanks alone leaves
    // just "HTTP 404".
    const QString excerpt = QString::fromStdString(platform::text_excerpt(response.body, 200)).simplified();
    return excerpt.isEmpty() ? status : status + QStringLiteral(": ") + excerpt;
}
