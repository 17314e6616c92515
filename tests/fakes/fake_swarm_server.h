#pragma once

#include "fakes/fake_llm_server.h" // RecordedRequest, ScriptedReply

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A SwarmUI server in this process, shaped like the real one: GET of the root redirects to
// /Text2Image, /API/GetNewSession hands out a session, /API/GenerateText2Image answers with the
// picture in one of the forms SwarmUI uses, and the saved pictures are served under View/.
// Of a ScriptedReply, the status, body, content type and delay apply.
class FakeSwarmServer {
public:
    enum class AnswerForm {
        ServerPath, // "View/local/raw/2024-05-19/a cat-1.png": relative, raw, with spaces
        Address,    // the same picture as an absolute http address, the path written as it is
        DataUrl,    // "data:image/png;base64,..."
        Base64,     // bare Base64
    };

    // 0: an ephemeral port on 127.0.0.1. Listens before returning; throws std::runtime_error when
    // the port cannot be bound.
    explicit FakeSwarmServer(int port = 0);
    ~FakeSwarmServer();
    FakeSwarmServer(const FakeSwarmServer&) = delete;
    FakeSwarmServer& operator=(const FakeSwarmServer&) = delete;

    int port() const;
    std::string base_url() const; // "http://127.0.0.1:<port>"

    // What generations render (initially 4,000 bytes of a PNG-like pattern) and how they name it.
    void set_picture(std::string bytes);
    void set_answer_form(AnswerForm form);
    // The path of the ServerPath and Address forms, as SwarmUI writes it (unencoded). In an address,
    // an "%XX" in it stands for the byte it encodes.
    void set_picture_path(std::string path);
    // Answers the next generation instead of a picture (FIFO): SwarmUI's {"error": ...} with
    // status 200, other statuses, raw bodies, stalls.
    void push_generation_reply(ScriptedReply reply);
    void set_session_reply(ScriptedReply reply); // replaces the session object
    void set_root_reply(ScriptedReply reply);    // replaces the redirect of GET /
    // Answers every GET of a saved picture with this instead (a 404, a short body).
    void set_download_reply(ScriptedReply reply);

    // A realistic error answer: status 200 with {"error": message}.
    static ScriptedReply error_reply(const std::string& message);

    std::vector<RecordedRequest> requests() const; // every request, in order; paths as sent
    // Drops the record, for a long run that would otherwise hold every request it made.
    void forget_requests();
    std::vector<RecordedRequest> requests_to(const std::string& method, const std::string& path) const;

    void stop(); // wakes delayed replies, closes connections, waits for the handlers

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    void answer_generation(httplib::Response& response);
    void reply_with(const ScriptedReply& reply, httplib::Response& response);
    bool pause(std::chrono::milliseconds duration); // false when the server is stopping

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_stopped = false;
    std::string m_picture;
    AnswerForm m_form = AnswerForm::ServerPath;
    std::string m_picture_path = "View/local/raw/2024-05-19/a cat-1.png";
    std::deque<ScriptedReply> m_generation_script;
    std::optional<ScriptedReply> m_session_reply;
    std::optional<ScriptedReply> m_root_reply;
    std::optional<ScriptedReply> m_download_reply;
    std::map<std::string, std::string> m_saved; // decoded path ("/View/...") -> bytes
    int m_sessions = 0;
    std::vector<RecordedRequest> m_requests;
};
