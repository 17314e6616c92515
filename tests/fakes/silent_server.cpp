#include "fakes/silent_server.h"

#include "fakes/listening_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void fail(const char* what, int socket) {
    const std::string message = std::string("silent server: ") + what + ": " + std::strerror(errno);
    if (socket >= 0)
        ::close(socket);
    throw std::runtime_error(message);
}

} // namespace

SilentServer::SilentServer(int backlog) {
    // Never accepted: the kernel completes the handshakes and queues whatever clients send.
    const ListeningSocket listening = listen_on("silent server", backlog);
    m_socket = listening.fd;
    m_port = listening.port;
}

SilentServer::~SilentServer() {
    for (const int filler : m_fillers)
        ::close(filler);
    if (m_socket >= 0)
        ::close(m_socket);
}

int SilentServer::port() const {
    return m_port;
}

int SilentServer::fill_backlog() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // On loopback a handshake the kernel answers completes at once; one that has not completed after
    // a while was dropped, which means the backlog is full.
    for (int taken = 0; taken < 4096; ++taken) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (client < 0)
            fail("socket", -1);
        m_fillers.push_back(client);
        if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            continue;
        if (errno != EINPROGRESS)
            fail("connect", -1);
        pollfd waiting{client, POLLOUT, 0};
        if (::poll(&waiting, 1, 200) == 0)
            return taken;
    }
    throw std::runtime_error("silent server: the backlog never filled");
}
