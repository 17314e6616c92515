/*
 * Relays HTTP exchanges between a client and a server on a loopback port, and spoils those whose
 * request line contains a chosen text. accept_loop() gives each connection its own thread, where
 * serve() reads one request, decides on the fault under the lock, and then either forwards the
 * request through fetch_upstream() or breaks the exchange itself. The threads share the fault
 * settings and counters under m_mutex, and m_stopping ends their loops. The destructor relies on
 * this to join them all before it closes the listening socket.
 */
#include "fakes/faulty_proxy.h"

#include "fakes/listening_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace {

// Longest wait in one poll, after which the loops look at m_stopping again; without a limit, an
// idle connection would keep the destructor waiting.
constexpr int poll_ms = 20;
// A request that grows to this size is dropped unanswered: read_request() leaves its loop and
// returns an empty string.
constexpr std::size_t max_request_bytes = 64u * 1024 * 1024;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The request's head and as much of its body as Content-Length announces; empty when the client
// went away first.
std::string read_request(int client, const std::atomic<bool>& stopping) {
    std::string request;
    // npos means that the head is not complete yet, so the total length is still unknown.
    std::size_t wanted = std::string::npos;
    char buffer[65536];
    while (!stopping && request.size() < max_request_bytes) {
        if (wanted != std::string::npos && request.size() >= wanted)
            return request;
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, poll_ms) <= 0)
            continue;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        // Zero means the client closed its side, a negative value an error. Either way the partial
        // request is discarded.
        if (got <= 0)
            return {};
        request.append(buffer, static_cast<std::size_t>(got));
        const std::size_t head_end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && head_end != std::string::npos) {
            std::size_t length = 0;
            std::string head = request.substr(0, head_end);
            // Header names are case-insensitive, so the search runs on a lower-case copy and the
            // request itself is forwarded unchanged.
            for (char& c : head)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::size_t at = head.find("\r\ncontent-length:");
            if (at != std::string::npos)
                length = std::stoul(head.substr(at + 17));
            // The 17 skipped above is the length of "\r\ncontent-length:", and the 4 here is the
            // blank line ending the head. A head of 100 bytes with a content length of 20 makes
            // 124 bytes wanted; without that header the body counts as empty.
            wanted = head_end + 4 + length;
        }
    }
    return {};
}

} // namespace

FaultyProxy::FaultyProxy(int upstream_port) : m_upstream_port(upstream_port) {
    const ListeningSocket listening = listen_on("faulty proxy", 64);
    m_socket = listening.fd;
    m_port = listening.port;
    // Started last, because the thread uses m_socket at once.
    m_acceptor = std::thread([this] { accept_loop(); });
}

FaultyProxy::~FaultyProxy() {
    {
        // Set under the mutex although it is atomic, so that a thread between its check and its
        // sleep in pause() cannot miss the notification.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The acceptor goes first: it is what adds to m_connections, so the loop below can then walk
    // the list without the lock.
    m_acceptor.join();
    for (std::thread& connection : m_connections)
        connection.join();
    ::close(m_socket);
}

std::string FaultyProxy::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void FaultyProxy::set_fault(std::string pattern, Fault fault, std::chrono::milliseconds trickle_interval) {
    // Pattern, fault and interval change together under the lock, so a connection never sees a mix
    // of old and new. An empty pattern matches no request.
    std::lock_guard lock(m_mutex);
    m_pattern = std::move(pattern);
    m_fault = fault;
    m_trickle_interval = trickle_interval;
}

int FaultyProxy::faults_served() const {
    std::lock_guard lock(m_mutex);
    return m_faults_served;
}

std::size_t FaultyProxy::bytes_sent() const {
    std::lock_guard lock(m_mutex);
    return m_bytes_sent;
}

bool FaultyProxy::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, duration, [this] { return m_stopping.load(); });
}

void FaultyProxy::accept_loop() {
    while (!m_stopping) {
        pollfd listening{m_socket, POLLIN, 0};
        if (::poll(&listening, 1, poll_ms) <= 0)
            continue;
        const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard lock(m_mutex);
        // serve() leaves the closing to this lambda, so the socket is closed on each of its return
        // paths. Finished threads stay in the list until the destructor joins them.
        m_connections.emplace_back([this, client] {
            serve(client);
            ::close(client);
        });
    }
}

bool FaultyProxy::send_all(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        if (m_stopping)
            return false;
        pollfd writable{socket, POLLOUT, 0};
        if (::poll(&writable, 1, poll_ms) <= 0)
            continue;
        // send() may take only part of the data, so the loop advances by what was accepted.
        // MSG_NOSIGNAL makes a vanished peer an error return here, not a SIGPIPE that ends the
        // process.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// The upstream server's whole reply to one request (it closes the connection after it).
std::string FaultyProxy::fetch_upstream(const std::string& request) {
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (upstream < 0)
        return {};
    sockaddr_in address = loopback(m_upstream_port);
    std::string reply;
    // If connecting or sending fails, the reply stays empty, and a request without a fault then
    // ends with the client's connection closed and no bytes sent.
    if (::connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        send_all(upstream, request.data(), request.size())) {
        char buffer[65536];
        while (!m_stopping) {
            pollfd readable{upstream, POLLIN, 0};
            if (::poll(&readable, 1, poll_ms) <= 0)
                continue;
            const ssize_t got = ::recv(upstream, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            reply.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(upstream);
    return reply;
}

void FaultyProxy::serve(int client) {
    std::string request = read_request(client, m_stopping);
    if (request.empty())
        return;
    // One exchange per connection: the upstream server closes after its reply.
    const std::size_t head_end = request.find("\r\n\r\n");
    // fetch_upstream() reads until the connection closes, so a kept-alive connection would leave
    // it waiting after a complete reply. The header goes before the blank line and becomes the
    // last one of the head.
    request.insert(head_end, "\r\nConnection: close");

    Fault fault = Fault::None;
    std::chrono::milliseconds interval{};
    {
        std::lock_guard lock(m_mutex);
        // Only the request line is searched, such as "POST /some/path HTTP/1.1", so a pattern can
        // match the method or the path but not the headers or body.
        const std::string first_line = request.substr(0, request.find("\r\n"));
        if (!m_pattern.empty() && first_line.find(m_pattern) != std::string::npos) {
            fault = m_fault;
            interval = m_trickle_interval;
            if (fault != Fault::None)
                ++m_faults_served;
        }
    }
    // Counts what the faulty replies deliver; replies passed through unchanged are not included.
    const auto count = [this](std::size_t bytes) {
        std::lock_guard lock(m_mutex);
        m_bytes_sent += bytes;
    };

    switch (fault) {
    case Fault::None: {
        const std::string reply = fetch_upstream(request);
        send_all(client, reply.data(), reply.size());
        return;
    }
    case Fault::Reset: {
        // Closing with a zero linger time sends RST instead of FIN.
        const linger abort_at_once{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort_at_once, sizeof abort_at_once);
        return;
    }
    case Fault::DieMidReply: {
        const std::string reply = fetch_upstream(request);
        const std::size_t body = reply.find("\r\n\r\n") + 4;
        // The whole head and half the body go out: with a head of 100 bytes and a body of 50, the
        // cut is at 125. The client has then been promised more than it gets. The count includes
        // the head.
        const std::size_t cut = body + (reply.size() - body) / 2;
        if (send_all(client, reply.data(), cut))
            count(cut);
        return;
    }
    case Fault::EndlessBody:
    case Fault::Trickle: {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n";
        if (!send_all(client, head.data(), head.size()))
            return;
        const std::size_t chunk_bytes = fault == Fault::EndlessBody ? 0x10000 : 1;
        std::ostringstream chunk;
        // Chunk sizes are written in hexadecimal, so 0x10000 becomes "10000" before 65,536 spaces,
        // and the trickle sends "1" before a single space.
        chunk << std::hex << chunk_bytes << "\r\n" << std::string(chunk_bytes, ' ') << "\r\n";
        const std::string bytes = chunk.str();
        // The closing zero-length chunk is never sent, so the body does not end until the client
        // leaves or the proxy stops. Only the trickle pauses, before each chunk including the
        // first; the count covers the spaces and not the chunk framing.
        while ((fault == Fault::EndlessBody || pause(interval)) &&
               send_all(client, bytes.data(), bytes.size()))
            count(chunk_bytes);
        return;
    }
    }
}
