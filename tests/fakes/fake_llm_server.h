#pragma once

#include "support/gate.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

struct RecordedRequest {
    std::string method, path, body; // path without the query
    std::string query;              // the raw query as received, without "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string header(const std::string& name) const; // case-insensitive, "" when absent

    static RecordedRequest of(const httplib::Request& request);
};

// The requests of `all` with this method and path, in order.
std::vector<RecordedRequest> requests_to(std::vector<RecordedRequest> all, const std::string& method,
                                         const std::string& path);

struct ScriptedReply {
    int status = 200;
    std::string body; // sent as is
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0}; // wait before sending anything
    bool held = false; // send nothing until the test calls release_held_replies() (or stop())
    // When set, wait for it to open before sending anything: the test acts while the client waits
    // for the answer, at a point it knows, without guessing a delay.
    std::shared_ptr<Gate> gate;
    bool stall_mid_body = false;  // send the first half of the body, then stall until the server stops
    std::size_t filler_bytes = 0; // when > 0, the body is this many bytes streamed in chunks (huge replies)
    // Filler only: announce the length in Content-Length instead of chunked transfer coding.
    bool announce_length = false;
    std::size_t chunk_bytes = 64 * 1024;      // filler bytes per chunk
    std::chrono::milliseconds chunk_pause{0}; // filler only: pause before each chunk after the first
};

// A reply with this status and body, sent at once.
inline ScriptedReply scripted_reply(int status, std::string body, std::string content_type = "application/json") {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.content_type = std::move(content_type);
    return reply;
}

// An OpenAI-style language-model server in this process, in the manner of Ollama or LM Studio.
class FakeLlmServer {
public:
    enum class Flavour { Ollama, LmStudio };
    // Computes a chat reply from the request when the script is empty.
    using ChatResponder = std::function<ScriptedReply(const RecordedRequest&)>;

    // 0: an ephemeral port on 127.0.0.1. Listens before returning; throws std::runtime_error when
    // the port cannot be bound.
    explicit FakeLlmServer(Flavour flavour, int port = 0);
    ~FakeLlmServer();
    FakeLlmServer(const FakeLlmServer&) = delete;
    FakeLlmServer& operator=(const FakeLlmServer&) = delete;

    int port() const;
    std::string base_url() const; // "http://127.0.0.1:<port>"

    // A 200 body in the OpenAI chat-completions shape with choices[0].message.content = content.
    static std::string chat_reply_body(const std::string& content);
    // The chat answers of a server asked for a model it does not have: Ollama's 404 ("model ... not
    // found, try pulling it first") or LM Studio's ("model_not_found"); and LM Studio's answer when
    // no model is loaded at all.
    static ScriptedReply model_not_found_reply(Flavour flavour, const std::string& model);
    static ScriptedReply no_models_loaded_reply();

    void push_chat_reply(ScriptedReply reply);        // FIFO; when empty, the responder or default is used
    void set_default_chat_reply(ScriptedReply reply); // initially chat_reply_body("ok")
    void set_chat_responder(ChatResponder responder); // consulted after the FIFO, before the default
    void set_probe_reply(ScriptedReply reply);        // GET / for Ollama, GET /v1/models for LM Studio

    // How many held replies wait for release_held_replies() now.
    std::size_t held_replies_waiting() const;
    // Lets every held reply go, and any held one that comes later at once.
    void release_held_replies();

    std::vector<RecordedRequest> requests() const; // every request received, in order
    // Drops the record, for a long run that would otherwise hold every request it made.
    void forget_requests();
    // Filler bytes the server managed to hand to the network, over all replies.
    std::size_t filler_bytes_sent() const;

    void stop(); // wakes delayed and stalled replies, closes connections, waits for the handlers

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    void reply_with(const ScriptedReply& reply, httplib::Response& response);
    void reply_unknown(const RecordedRequest& request, httplib::Response& response);
    // Sleeps up to duration; false when the server is stopping.
    bool pause(std::chrono::milliseconds duration);
    // Waits until held replies are released; false when the server is stopping.
    bool wait_for_release();

    const Flavour m_flavour;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_stopped = false;
    bool m_released = false;
    std::size_t m_held_waiting = 0;
    std::deque<ScriptedReply> m_chat_script;
    ScriptedReply m_default_chat_reply;
    ChatResponder m_chat_responder;
    ScriptedReply m_probe_reply;
    std::vector<RecordedRequest> m_requests;
    std::size_t m_filler_bytes_sent = 0;
};
