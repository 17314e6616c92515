#pragma once

#include "ai_fakes.h"

#include "fakes/fake_llm_server.h"
#include "fakes/scripted_http_server.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <atomic>
#include <vector>

// A WordPress in the manner of the real one, for runs that finish a post with a slug, an excerpt
// and the picture's alternative text: searches find nothing, creations get rising IDs, an upload
// becomes media item 77, a media search finds item 12, and a post gets ID 500 and, as WordPress
// does, the slug it was sent (or none). The alternative text update is answered with
// `alt_text_status`.
struct FinishingSite {
    explicit FinishingSite(int alt_text_status = 200)
        : server([this, alt_text_status](const RecordedRequest& request) {
              if (request.method == "POST" && request.path == "/wp-json/wp/v2/posts") {
                  const nlohmann::json post = nlohmann::json::parse(request.body);
                  return json_reply(nlohmann::json{{"id", 500}, {"slug", post.value("slug", "")}}.dump(),
                                    201);
              }
              if (request.path == "/wp-json/wp/v2/media")
                  return request.method == "GET" ? json_reply(R"([{"id":12,"source_url":"/up/logo.png"}])")
                                                 : json_reply(R"({"id":77})", 201);
              if (request.path.starts_with("/wp-json/wp/v2/media/"))
                  return json_reply(alt_text_status == 200 ? R"({"id":77})" : R"({"code":"no"})",
                                    alt_text_status);
              if (request.method == "GET")
                  return json_reply("[]");
              return json_reply("{\"id\":" + std::to_string(++next_id) + "}", 201);
          }) {}

    QString url() const { return QString::fromStdString(server.base_url()); }
    std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const {
        return server.requests_to(method, path);
    }

    std::atomic<int> next_id{100};
    ScriptedHttpServer server;
};

// The prompt of a chat request.
inline QString prompt_of(const RecordedRequest& request) {
    return QString::fromStdString(
        nlohmann::json::parse(request.body).at("messages").at(0).at("content").get<std::string>());
}

// What the fake model answers: the slug request, the excerpt request, anything else (a
// translation) "hot spring". A status other than 200 refuses the request.
struct ModelScript {
    int slug_status = 200;
    QString slug;
    int excerpt_status = 200;
    QString excerpt;
};

inline void follow_script(FakeLlmServer& llm, const ModelScript& script) {
    llm.set_chat_responder([script](const RecordedRequest& request) {
        const QString prompt = prompt_of(request);
        const auto answer = [](int status, const QString& content) {
            return status == 200 ? json_reply(FakeLlmServer::chat_reply_body(content.toStdString()))
                                 : json_reply(R"({"error":"busy"})", status);
        };
        if (prompt.contains(QStringLiteral("スラッグ")))
            return answer(script.slug_status, script.slug);
        if (prompt.contains(QStringLiteral("要約")))
            return answer(script.excerpt_status, script.excerpt);
        return json_reply(FakeLlmServer::chat_reply_body("hot spring"));
    });
}

// The chat requests the model got, in order.
inline std::vector<RecordedRequest> chats(const FakeLlmServer& llm) {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : llm.requests()) {
        if (request.path == "/v1/chat/completions")
            found.push_back(request);
    }
    return found;
}
