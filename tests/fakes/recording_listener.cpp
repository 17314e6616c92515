/*
 * One background thread takes connections one at a time, reads until the client closes, fails or
 * goes quiet, and then adds bytes and count to shared state under a mutex. Further clients wait in
 * the backlog meanwhile. The accessors return copies taken under the same mutex.
 */
#include "fakes/recording_listener.h"

#include "fakes/listening_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int poll_ms = 20;
// How long a client may stay quiet before its connection counts as done.
constexpr int quiet_ms = 300;

} // namespace

RecordingListener::RecordingListener(const std::string& host) : m_host(host) {
    const ListeningSocket listening = listen_on("recording listener", 16, host);
    m_socket = listening.fd;
    m_port = listening.port;
    m_thread = std::thread([this] { run(); });
}

RecordingListener::~RecordingListener() {
    // run() notices the flag after its current poll, at most 300 ms later with a quiet client. The
    // socket is closed only after the join, since run() still polls it.
    m_stopping = true;
    m_thread.join();
    ::close(m_socket);
}

std::string RecordingListener::url() const {
    return "http://" + m_host + ":" + std::to_string(m_port);
}

int RecordingListener::connections() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

std::string RecordingListener::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool RecordingListener::wait_for_connection(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (connections() == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
    return true;
}

void RecordingListener::run() {
    while (!m_stopping) {
        pollfd listening{m_socket, POLLIN, 0};
        if (::poll(&listening, 1, poll_ms) <= 0)
            continue;
        const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string bytes;
        char buffer[4096];
        for (;;) {
            pollfd readable{client, POLLIN, 0};
            // The quiet period starts anew after each read, so a client that sends something every
            // 200 ms keeps its connection open.
            if (m_stopping || ::poll(&readable, 1, quiet_ms) <= 0)
                break;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(client);
        // Count and bytes change under one lock, so whoever sees a connection counted also finds
        // its bytes in received().
        std::lock_guard lock(m_mutex);
        ++m_connections;
        m_received += bytes;
    }
}
