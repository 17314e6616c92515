/*
 * Opens an IPv4 TCP socket on a port the kernel picks and returns the descriptor with that port;
 * the caller then owns the descriptor and has to close it.
 */
#include "fakes/listening_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const char* owner, const char* what, int socket) {
    // Built before the close(), which could overwrite errno.
    const std::string message = std::string(owner) + ": " + what + ": " + std::strerror(errno);
    if (socket >= 0)
        ::close(socket);
    throw std::runtime_error(message);
}

} // namespace

ListeningSocket listen_on(const char* owner, int backlog, const std::string& host) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail(owner, "socket", -1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        fail(owner, "inet_pton", fd);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fail(owner, "bind", fd);
    if (::listen(fd, backlog) != 0)
        fail(owner, "listen", fd);
    // Binding to port 0 lets the kernel choose, so the real port has to be asked for; it comes
    // back in network byte order.
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail(owner, "getsockname", fd);
    return {fd, ntohs(address.sin_port)};
}
