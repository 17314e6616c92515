#include "fakes/fake_llm_server.h"
#include "fakes/http_server_thread.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <stdexcept>

namespace {

// Folds ASCII letters alone, independent of the locale, which is enough for header names. The
// four-iterator std::equal also compares lengths, so a prefix is not a match.
bool iequals(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

ScriptedReply text_reply(int status, std::string body, std::string content_type) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.content_type = std::move(content_type);
    return reply;
}

ScriptedReply default_probe_reply(FakeLlmServer::Flavour flavour) {
    if (flavour == FakeLlmServer::Flavour::Ollama)
        return text_reply(200, "Ollama is running", "text/plain; charset=utf-8");
    return text_reply(200, R"({"data":[{"id":"test-model","object":"model"}],"object":"list"})",
                      "application/json");
}

// A reply written after the client hung up must never end the test process, whatever send flags
// this build of cpp-httplib uses.
void ignore_sigpipe_once() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

// Splits the target at the first question mark: "/v1/models?a=1" gives the path "/v1/models" and
// the query "a=1", undecoded. Repeated headers are kept as separate entries.
RecordedRequest RecordedRequest::of(const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.method = request.method;
    const auto question = request.target.find('?');
    recorded.path = request.target.substr(0, question);
    // Without this test a target with no question mark would end up in the query as a whole,
    // because npos + 1 wraps round to 0.
    if (question != std::string::npos)
        recorded.query = request.target.substr(question + 1);
    recorded.body = request.body;
    recorded.headers.assign(request.headers.begin(), request.headers.end());
    return recorded;
}

// Returns the first match when a header is repeated. An absent header and one with an empty value
// both give an empty string.
std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name))
            return value;
    }
    return {};
}

// Takes the list by value so that matches can be moved out of it, and keeps their order. The
// method is compared with its case, and the path must be given without a query.
std::vector<RecordedRequest> requests_to(std::vector<RecordedRequest> all, const std::string& method,
                                         const std::string& path) {
    std::vector<RecordedRequest> matching;
    for (RecordedRequest& request : all) {
        if (request.method == method && request.path == path)
            matching.push_back(std::move(request));
    }
    return matching;
}

// Throws if the port cannot be bound, which happens before the thread exists, so there is nothing
// to join. Port 0 asks the system for a free one; any other number is used as given.
FakeLlmServer::FakeLlmServer(Flavour flavour, int port)
    : m_flavour(flavour), m_server(std::make_unique<httplib::Server>()),
      m_default_chat_reply(text_reply(200, chat_reply_body("ok"), "application/json")),
      m_probe_reply(default_probe_reply(flavour)) {
    ignore_sigpipe_once();

    // Room for stalled replies beside the ones a test is waiting for.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Without this, stop() waits for idle keep-alive clients.
    m_server->set_keep_alive_max_count(1);
    m_server->set_read_timeout(std::chrono::seconds(2));
    m_server->set_write_timeout(std::chrono::seconds(2));

    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    // One handler takes every path, so requests to unknown endpoints are recorded too. httplib
    // also sends HEAD requests through the Get routes.
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Options(".*", handler);

    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("fake server: cannot bind an ephemeral port on 127.0.0.1");
    } else {
        if (!m_server->bind_to_port("127.0.0.1", port))
            throw std::runtime_error("fake server: cannot bind 127.0.0.1:" + std::to_string(port));
        m_port = port;
    }

    // Started last: from here on handle() may run on other threads, so the routes, the limits and
    // m_port must already be set.
    m_thread = serve_on_thread(*m_server, "fake server");
}

FakeLlmServer::~FakeLlmServer() {
    stop();
}

int FakeLlmServer::port() const {
    return m_port;
}

// Has no slash at the end, so callers append a path that starts with one.
std::string FakeLlmServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// Builds the error a flavour gives for an unknown model. Both use status 404, but type, param and
// code differ, so a client that looks at code finds null from Ollama. ordered_json keeps the keys
// in the order written here.
ScriptedReply FakeLlmServer::model_not_found_reply(Flavour flavour, const std::string& model) {
    ScriptedReply reply;
    reply.status = 404;
    nlohmann::ordered_json error;
    if (flavour == Flavour::Ollama)
        error = {{"message", "model \"" + model + "\" not found, try pulling it first"},
                 {"type", "api_error"},
                 {"param", nullptr},
                 {"code", nullptr}};
    else
        error = {{"message", "Model \"" + model + "\" not found. Please specify a valid downloaded model."},
                 {"type", "invalid_request_error"},
                 {"param", "model"},
                 {"code", "model_not_found"}};
    reply.body = nlohmann::ordered_json{{"error", error}}.dump();
    return reply;
}

ScriptedReply FakeLlmServer::no_models_loaded_reply() {
    ScriptedReply reply;
    reply.status = 400;
    reply.body =
        nlohmann::ordered_json{
            {"error",
             {{"message",
               "No models loaded. Please load a model in the developer page or use the `lms load` command."},
              {"type", "invalid_request_error"},
              {"param", "model"},
              {"code", "model_not_found"}}}}
            .dump();
    return reply;
}

// Gives the smallest complete chat answer, with content as the single choice. dump() escapes it,
// so quotes and line breaks may be passed as they are.
std::string FakeLlmServer::chat_reply_body(const std::string& content) {
    nlohmann::ordered_json body = {
        {"id", "chatcmpl-fake"},
        {"object", "chat.completion"},
        {"created", 1700000000},
        {"model", "test-model"},
        {"choices",
         nlohmann::ordered_json::array({{{"index", 0},
                                         {"message", {{"role", "assistant"}, {"content", content}}},
                                         {"finish_reason", "stop"}}})},
        {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 1}, {"total_tokens", 2}}},
    };
    return body.dump();
}

// Queued replies are used once each, oldest first, and go before the responder and the default.
void FakeLlmServer::push_chat_reply(ScriptedReply reply) {
    std::lock_guard lock(m_mutex);
    m_chat_script.push_back(std::move(reply));
}

void FakeLlmServer::set_default_chat_reply(ScriptedReply reply) {
    std::lock_guard lock(m_mutex);
    m_default_chat_reply = std::move(reply);
}

// The responder is called while handle() holds m_mutex, so it should not call back into methods
// that lock it, such as requests() or push_chat_reply().
void FakeLlmServer::set_chat_responder(ChatResponder responder) {
    std::lock_guard lock(m_mutex);
    m_chat_responder = std::move(responder);
}

void FakeLlmServer::set_probe_reply(ScriptedReply reply) {
    std::lock_guard lock(m_mutex);
    m_probe_reply = std::move(reply);
}

// Counts the replies sitting in wait_for_release() right now. A test can poll this to know that a
// request has arrived and is being held before it acts.
std::size_t FakeLlmServer::held_replies_waiting() const {
    std::lock_guard lock(m_mutex);
    return m_held_waiting;
}

// m_released stays set, so replies held later pass at once. The flag changes under the lock so
// that a waiter cannot check it and then miss the wake-up.
void FakeLlmServer::release_held_replies() {
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_wake.notify_all();
}

std::vector<RecordedRequest> FakeLlmServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FakeLlmServer::forget_requests() {
    std::lock_guard lock(m_mutex);
    m_requests = {};
}

// Counts bytes after the sink accepted them, so a test can tell how far a long reply got before
// the client left.
std::size_t FakeLlmServer::filler_bytes_sent() const {
    std::lock_guard lock(m_mutex);
    return m_filler_bytes_sent;
}

// The order matters: m_stopping is set and the waiters are woken first, because joining the server
// thread would otherwise wait for handlers that are still asleep. The lock is released before the
// join, since those handlers need it to finish. A second call, such as the destructor's after an
// explicit stop, returns at once.
void FakeLlmServer::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        m_stopping = true;
    }
    m_wake.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

// Sleeps for the given time and returns true, or returns false as soon as the server is stopping.
// Other wake-ups, such as a release of held replies, do not shorten it.
bool FakeLlmServer::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, duration, [this] { return m_stopping; });
}

void FakeLlmServer::handle(const httplib::Request& request, httplib::Response& response) {
    const RecordedRequest recorded = RecordedRequest::of(request);

    ScriptedReply reply;
    bool known = true;
    {
        // Recording and choosing share one lock, so with concurrent requests the order in
        // m_requests matches the order in which scripted replies were handed out. The request is
        // visible to the test even while its reply is still held.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(recorded);
        const bool is_get = request.method == "GET" || request.method == "HEAD";
        const std::string probe_path = m_flavour == Flavour::Ollama ? "/" : "/v1/models";
        if (is_get && recorded.path == probe_path) {
            reply = m_probe_reply;
        } else if (request.method == "POST" && recorded.path == "/v1/chat/completions") {
            if (!m_chat_script.empty()) {
                reply = std::move(m_chat_script.front());
                m_chat_script.pop_front();
            } else if (m_chat_responder) {
                // Outside the lock would be nicer, but responders are short and this keeps order.
                reply = m_chat_responder(recorded);
            } else {
                reply = m_default_chat_reply;
            }
        } else {
            known = false;
        }
    }
    // Sent from a local copy, outside the lock: reply_with() may wait for long and takes m_mutex
    // itself.
    if (known)
        reply_with(reply, response);
    else
        reply_unknown(recorded, response);
}

void FakeLlmServer::reply_unknown(const RecordedRequest& request, httplib::Response& response) {
    if (m_flavour == Flavour::Ollama) {
        response.status = 404;
        response.set_content("404 page not found", "text/plain");
        return;
    }
    // LM Studio answers anything it does not know with 200 and an error object.
    nlohmann::ordered_json body = {
        {"error", "Unexpected endpoint or method. (" + request.method + " " + request.path + ")"}};
    response.status = 200;
    response.set_content(body.dump(), "application/json");
}

// Returns false when the server is stopping, even if the replies were released too. The wait gives
// up the mutex, so other requests are served meanwhile and the counter can be read.
bool FakeLlmServer::wait_for_release() {
    std::unique_lock lock(m_mutex);
    ++m_held_waiting;
    m_wake.wait(lock, [this] { return m_released || m_stopping; });
    --m_held_waiting;
    return !m_stopping;
}

// Applies the waits in a set order: gate, then hold, then delay. A stop during one of them answers
// 503 and skips the rest. Nothing of the scripted reply is sent before they are over.
void FakeLlmServer::reply_with(const ScriptedReply& reply, httplib::Response& response) {
    // Checked for the server stopping now and then, so a gate never left open cannot hang it.
    while (reply.gate && !reply.gate->pass_within(std::chrono::milliseconds(50))) {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            response.status = 503;
            response.set_content("stopping", "text/plain");
            return;
        }
    }
    if ((reply.held && !wait_for_release()) || (reply.delay.count() > 0 && !pause(reply.delay))) {
        response.status = 503;
        response.set_content("stopping", "text/plain");
        return;
    }
    response.status = reply.status;

    if (reply.filler_bytes > 0) {
        const std::size_t total = reply.filler_bytes;
        // Shared rather than referenced, because httplib calls the provider after this method has
        // returned and the reply is gone. At least one byte per chunk, or the offset would never
        // advance.
        auto chunk = std::make_shared<std::string>(std::max<std::size_t>(reply.chunk_bytes, 1), 'x');
        const auto chunk_pause = reply.chunk_pause;
        // Writes one chunk per call. With 10 bytes in chunks of 4 it sends 4, 4 and 2, at offsets
        // 0, 4 and 8, pausing before each but the first. Returning false breaks off the transfer,
        // so the client gets an incomplete body. The write itself happens without the lock, so a
        // slow client does not block other requests.
        auto write_chunk = [this, total, chunk, chunk_pause](std::size_t offset, httplib::DataSink& sink) {
            if (offset > 0 && chunk_pause.count() > 0 && !pause(chunk_pause))
                return false;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return false;
            }
            const std::size_t size = std::min(chunk->size(), total - offset);
            if (!sink.write(chunk->data(), size))
                return false;
            std::lock_guard lock(m_mutex);
            m_filler_bytes_sent += size;
            return true;
        };
        // With an announced length the client knows how much is to come, and httplib stops calling
        // at the total. In the chunked form the end has to be signalled with done().
        if (reply.announce_length) {
            response.set_content_provider(
                total, reply.content_type,
                [write_chunk](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    return write_chunk(offset, sink);
                });
        } else {
            response.set_chunked_content_provider(
                reply.content_type, [write_chunk, total](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= total) {
                        sink.done();
                        return true;
                    }
                    return write_chunk(offset, sink);
                });
        }
        return;
    }

    if (reply.stall_mid_body) {
        // Announces the full length but sends just the first half, 5 bytes of 10, then keeps the
        // connection open until the server stops. Releasing held replies does not end this wait.
        // The body is copied since it must outlive the reply.
        auto body = std::make_shared<std::string>(reply.body);
        response.set_content_provider(body->size(), reply.content_type,
                                      [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          const std::size_t half = body->size() / 2;
                                          if (offset < half &&
                                              !sink.write(body->data() + offset, half - offset))
                                              return false;
                                          std::unique_lock lock(m_mutex);
                                          m_wake.wait(lock, [this] { return m_stopping; });
                                          return false;
                                      });
        return;
    }

    response.set_content(reply.body, reply.content_type);
}
