#include "fakes/recording_listener.h"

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

[[noreturn]] void fail(const char* what, int socket) {
    const std::string message = std::string("recording listener: ") + what + ": " + std::strerror(errno);
    if (socket >= 0)
        ::close(socket);
    throw std::runtime_error(message);
}

} // namespace

RecordingListener::RecordingListener(const std::string& host) : m_host(host) {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        fail("socket", -1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        fail("inet_pton", m_socket);
    if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fail("bind", m_socket);
    if (::listen(m_socket, 16) != 0)
        fail("listen", m_socket);
    socklen_t length = sizeof address;
    if (::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("getsockname", m_socket);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

RecordingListener::~RecordingListener() {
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
            if (m_stopping || ::poll(&readable, 1, quiet_ms) <= 0)
                break;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(client);
        std::lock_guard lock(m_mutex);
        ++m_connections;
        m_received += bytes;
    }
}
