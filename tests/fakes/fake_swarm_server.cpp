/*
 * Plays an image-generation server on a loopback port, with answers that a test can replace while
 * it runs. Each GET or POST goes to handle(), which records it and then picks either a scripted
 * reply or the built-in answer for that path. A generation stores the current picture in m_saved
 * under the path it reports, and a later GET of that path serves those bytes. m_mutex guards the
 * settings, the record and the stop flags; it is not recursive, so handle() releases it before
 * calling reply_with() or answer_generation(), which lock it themselves.
 */
#include "fakes/fake_swarm_server.h"
#include "fakes/http_server_thread.h"
#include "support/file_helpers.h"

#include <QByteArray>
#include <QImage>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <stdexcept>

namespace {

// A 48 x 48 PNG of noise: a real picture, and too random to compress below 2,000 bytes.
std::string noise_png() {
    // The fixed seed gives the same pixels on every run. The generator wraps modulo 2^32, and the
    // shift drops its low 8 bits, which repeat with short periods; the remaining 24 bits become
    // red, green and blue under an opaque alpha.
    QImage image(48, 48, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, 0xFF000000u | (state >> 8));
        }
    }
    return encoded_image(image, "PNG").toStdString();
}

// The path as a server reads it from an address: every "%XX" decoded, any other "%" kept.
std::string decode_path(const std::string& path) {
    // Both digits are checked before std::stoi sees them, because it would throw on "zz" and
    // accept a sign or a space. So "a%20b%zz" becomes "a b%zz", and a cut-off "%2" at the end
    // stays as it is.
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && hex(path[i + 1]) && hex(path[i + 2])) {
            decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    return decoded;
}

// By default, writing to a connection the client has closed raises SIGPIPE and ends the whole
// process. Ignoring it turns that into an ordinary write error; the setting is process-wide, so it
// also applies to the program hosting the server.
void ignore_sigpipe_once() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

FakeSwarmServer::FakeSwarmServer(int port)
    : m_server(std::make_unique<httplib::Server>()), m_picture(noise_png()) {
    ignore_sigpipe_once();
    // A delayed reply occupies its worker for the whole wait, so several workers are needed for
    // other requests to be answered meanwhile.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Without this, stop() waits for idle keep-alive clients.
    m_server->set_keep_alive_max_count(1);
    // Bounds how long a silent client can hold a worker in one read or write, and with it how long
    // stop() may have to wait.
    m_server->set_read_timeout(std::chrono::seconds(2));
    m_server->set_write_timeout(std::chrono::seconds(2));
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);

    // Binding happens here and not on the server thread, so a failure reaches the caller as an
    // exception and m_port is final before a handler reads it without the lock.
    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("fake SwarmUI: cannot bind an ephemeral port on 127.0.0.1");
    } else {
        if (!m_server->bind_to_port("127.0.0.1", port))
            throw std::runtime_error("fake SwarmUI: cannot bind 127.0.0.1:" + std::to_string(port));
        m_port = port;
    }
    m_thread = serve_on_thread(*m_server, "fake SwarmUI");
}

FakeSwarmServer::~FakeSwarmServer() {
    stop();
}

int FakeSwarmServer::port() const {
    return m_port;
}

std::string FakeSwarmServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// Affects generations still to come; a picture already in m_saved keeps the bytes it was stored
// with.
void FakeSwarmServer::set_picture(std::string bytes) {
    std::lock_guard lock(m_mutex);
    m_picture = std::move(bytes);
}

void FakeSwarmServer::set_answer_form(AnswerForm form) {
    std::lock_guard lock(m_mutex);
    m_form = form;
}

void FakeSwarmServer::set_picture_path(std::string path) {
    std::lock_guard lock(m_mutex);
    m_picture_path = std::move(path);
}

void FakeSwarmServer::push_generation_reply(ScriptedReply reply) {
    std::lock_guard lock(m_mutex);
    m_generation_script.push_back(std::move(reply));
}

// Unlike a pushed generation reply, which is used once, this one stays in force for every later
// session request.
void FakeSwarmServer::set_session_reply(ScriptedReply reply) {
    std::lock_guard lock(m_mutex);
    m_session_reply = std::move(reply);
}

void FakeSwarmServer::set_root_reply(ScriptedReply reply) {
    std::lock_guard lock(m_mutex);
    m_root_reply = std::move(reply);
}

void FakeSwarmServer::set_download_reply(ScriptedReply reply) {
    std::lock_guard lock(m_mutex);
    m_download_reply = std::move(reply);
}

ScriptedReply FakeSwarmServer::error_reply(const std::string& message) {
    ScriptedReply reply;
    reply.body = nlohmann::json{{"error", message}}.dump();
    return reply;
}

std::vector<RecordedRequest> FakeSwarmServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FakeSwarmServer::forget_requests() {
    std::lock_guard lock(m_mutex);
    m_requests = {};
}

std::vector<RecordedRequest> FakeSwarmServer::requests_to(const std::string& method,
                                                          const std::string& path) const {
    // The leading :: selects the free function; without it the name would resolve to this
    // two-argument member. It filters the copy made by requests(), so the lock is not held during
    // the search.
    return ::requests_to(requests(), method, path);
}

void FakeSwarmServer::stop() {
    {
        // Only the first call does the work, so an explicit stop() followed by the destructor is
        // fine. The flag is set under the mutex so that a handler about to sleep in pause() cannot
        // miss the wake-up.
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        m_stopping = true;
    }
    // Delayed handlers are woken before the join, which would otherwise last until their delays
    // ran out.
    m_wake.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool FakeSwarmServer::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    // The wait releases the mutex while it sleeps. A true predicate means the server is stopping,
    // hence the negation; if it is stopping already, this returns false at once.
    return !m_wake.wait_for(lock, duration, [this] { return m_stopping; });
}

void FakeSwarmServer::handle(const httplib::Request& request, httplib::Response& response) {
    const RecordedRequest recorded = RecordedRequest::of(request);

    std::unique_lock lock(m_mutex);
    // Recorded before the answer is chosen, so requests that are delayed or end in a 404 are
    // listed too.
    m_requests.push_back(recorded);
    if (request.method == "GET" && recorded.path == "/") {
        if (m_root_reply) {
            // Copied while locked, because a test may replace the member once the lock is
            // released.
            const ScriptedReply reply = *m_root_reply;
            lock.unlock();
            reply_with(reply, response);
        } else {
            response.set_redirect("/Text2Image");
        }
    } else if (request.method == "GET" && recorded.path == "/Text2Image") {
        response.set_content("<!DOCTYPE html><html><head><title>SwarmUI</title></head><body></body></html>",
                             "text/html; charset=utf-8");
    } else if (request.method == "POST" && recorded.path == "/API/GetNewSession") {
        if (m_session_reply) {
            const ScriptedReply reply = *m_session_reply;
            lock.unlock();
            reply_with(reply, response);
            return;
        }
        // The counter is raised under the lock, so concurrent requests get different ids: the
        // first ends in 1, the second in 2.
        const nlohmann::ordered_json session = {
            {"session_id", "F4KE5E55" + std::to_string(++m_sessions)},
            {"user_id", "local"},
            {"output_append_user", true},
            {"version", "0.9.0.0"},
            {"server_id", "fake-swarm"},
            {"count_running", 0},
            {"permissions", nlohmann::ordered_json::array({"*"})},
        };
        response.set_content(session.dump(), "application/json");
    } else if (request.method == "POST" && recorded.path == "/API/GenerateText2Image") {
        // Each scripted reply is consumed by one generation; once the queue is empty, generations
        // produce pictures again.
        if (!m_generation_script.empty()) {
            const ScriptedReply reply = std::move(m_generation_script.front());
            m_generation_script.pop_front();
            lock.unlock();
            reply_with(reply, response);
            return;
        }
        lock.unlock();
        answer_generation(response);
    } else if (request.method == "GET" && m_saved.count(request.path)) {
        // request.path is the decoded path: "/View/local/raw/.../a cat-1.png".
        if (m_download_reply) {
            // The override applies only to paths that a generation has saved; other paths still
            // get the 404 below.
            const ScriptedReply reply = *m_download_reply;
            lock.unlock();
            reply_with(reply, response);
            return;
        }
        // The count() above has shown that the key exists, so operator[] does not insert an empty
        // picture here.
        response.set_content(m_saved[request.path], "image/png");
    } else {
        response.status = 404;
        response.set_content("404 Not Found", "text/plain");
    }
}

void FakeSwarmServer::answer_generation(httplib::Response& response) {
    std::string element;
    {
        std::lock_guard lock(m_mutex);
        switch (m_form) {
        case AnswerForm::ServerPath:
        case AnswerForm::Address: {
            // Leading slashes are removed so that the key gets exactly one: "View/a.png" and
            // "/View/a.png" are both saved as "/View/a.png". Saving to the same path again
            // replaces the earlier picture.
            const auto start = m_picture_path.find_first_not_of('/');
            const std::string trimmed = start == std::string::npos ? "" : m_picture_path.substr(start);
            // A raw path names the file as it is; an address is read the way a server reads one.
            if (m_form == AnswerForm::ServerPath) {
                // With the path "View/a%20b.png", this form saves "/View/a%20b.png", so a client
                // has to encode the percent sign to fetch it. The address form saves "/View/a
                // b.png", which the address as written reaches.
                m_saved["/" + trimmed] = m_picture;
                element = m_picture_path;
            } else {
                m_saved["/" + decode_path(trimmed)] = m_picture;
                element = base_url() + "/" + trimmed;
            }
            break;
        }
        case AnswerForm::DataUrl:
        case AnswerForm::Base64: {
            // The picture travels inside the answer in these two forms, so nothing is added to
            // m_saved.
            const std::string encoded = QByteArray::fromStdString(m_picture).toBase64().toStdString();
            element = m_form == AnswerForm::DataUrl ? "data:image/png;base64," + encoded : encoded;
            break;
        }
        }
    }
    const nlohmann::ordered_json answer = {{"images", nlohmann::ordered_json::array({element})}};
    response.set_content(answer.dump(), "application/json");
}

void FakeSwarmServer::reply_with(const ScriptedReply& reply, httplib::Response& response) {
    // Call this without m_mutex, since pause() locks it. A delay cut short by stop() ends in a 503
    // in place of the scripted answer; a reply without delay skips the check.
    if (reply.delay.count() > 0 && !pause(reply.delay)) {
        response.status = 503;
        response.set_content("stopping", "text/plain");
        return;
    }
    response.status = reply.status;
    response.set_content(reply.body, reply.content_type);
}
