#pragma once

#include "fakes/fake_llm_server.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// An HTTP server in this process that answers every request with what a test's responder returns
// and records what it got. For answers a real server would not give on demand (a 200 to an upload,
// an HTML page, a 500 with a body) and for the exact bytes a client sends. Only status, body and
// content type of a ScriptedReply are used.
class ScriptedHttpServer {
public:
    using Responder = std::function<ScriptedReply(const RecordedRequest&)>;

    // Listens on an ephemeral port of 127.0.0.1 before returning; throws std::runtime_error when it
    // cannot. Without a responder every request gets 404.
    explicit ScriptedHttpServer(Responder responder = {});
    // The same over TLS, with the certificate and private key in these PEM files.
    struct Tls {
        std::string certificate_file;
        std::string key_file;
    };
    ScriptedHttpServer(Responder responder, const Tls& tls);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    std::string base_url() const; // "http://127.0.0.1:<port>", or https:// over TLS
    void set_responder(Responder responder);
    std::vector<RecordedRequest> requests() const;
    // The requests with this method and path, in order.
    std::vector<RecordedRequest> requests_to(const std::string& method, const std::string& path) const;

private:
    ScriptedHttpServer(Responder responder, std::unique_ptr<httplib::Server> server);

    std::unique_ptr<httplib::Server> m_server;
    bool m_tls = false;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    Responder m_responder;
    std::vector<RecordedRequest> m_requests;
};
