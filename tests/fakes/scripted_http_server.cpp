/*
 * Runs an httplib server, plain or TLS, whose single handler records a GET or POST and then
 * replies with what the current responder returns, or with a 404 when there is none. The public
 * constructors only pick the server type; the private one validates it, installs the handler,
 * binds a port and starts the thread. The responder and the recorded requests are shared with the
 * server's threads under one mutex.
 */
#include "fakes/scripted_http_server.h"
#include "fakes/http_server_thread.h"

#include <httplib.h>

#include <atomic>
#include <csignal>
#include <stdexcept>

ScriptedHttpServer::ScriptedHttpServer(Responder responder)
    : ScriptedHttpServer(std::move(responder), std::make_unique<httplib::Server>()) {}

ScriptedHttpServer::ScriptedHttpServer(Responder responder, const Tls& tls)
    : ScriptedHttpServer(std::move(responder), std::make_unique<httplib::SSLServer>(
                                                   tls.certificate_file.c_str(), tls.key_file.c_str())) {}

// The cast looks at m_server, as the parameter has already been moved from; this relies on
// m_server being declared before m_tls.
ScriptedHttpServer::ScriptedHttpServer(Responder responder, std::unique_ptr<httplib::Server> server)
    : m_server(std::move(server)), m_tls(dynamic_cast<httplib::SSLServer*>(m_server.get()) != nullptr),
      m_responder(std::move(responder)) {
    if (!m_server->is_valid())
        throw std::runtime_error("scripted server: the TLS certificate or key cannot be used");
    // A reply written after the client hung up must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    m_server->set_keep_alive_max_count(1); // or stop() waits for idle clients
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        const RecordedRequest recorded = RecordedRequest::of(request);
        Responder responder;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the reply is sent, so a client that has its answer can count on its
            // request being listed.
            m_requests.push_back(recorded);
            // Copied so that the call below runs without the mutex; a responder that calls
            // requests() would otherwise deadlock.
            responder = m_responder;
        }
        ScriptedReply reply;
        if (responder) {
            reply = responder(recorded);
        } else {
            reply.status = 404;
            reply.body = R"({"code":"rest_no_route"})";
        }
        response.status = reply.status;
        response.set_content(reply.body, reply.content_type);
    };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);

    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("scripted server: cannot bind an ephemeral port on 127.0.0.1");
    m_thread = serve_on_thread(*m_server, "scripted server");
}

ScriptedHttpServer::~ScriptedHttpServer() {
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string ScriptedHttpServer::base_url() const {
    return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port);
}

void ScriptedHttpServer::set_responder(Responder responder) {
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<RecordedRequest> ScriptedHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> ScriptedHttpServer::requests_to(const std::string& method,
                                                             const std::string& path) const {
    // The leading :: selects the free function, which the member of the same name would otherwise
    // hide.
    return ::requests_to(requests(), method, path);
}
