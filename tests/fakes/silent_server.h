#pragma once

#include <vector>

// A TCP socket listening on 127.0.0.1 that never answers: connections complete in the kernel's
// backlog and nothing is ever read or written. Proves that time limits end an exchange.
class SilentServer {
public:
    explicit SilentServer(int backlog = 64); // throws std::runtime_error when the socket cannot be set up
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const;

    // Connects clients of its own until the backlog is full; from then on the kernel drops new
    // handshakes, so connecting to the port never completes. Returns how many clients it took.
    int fill_backlog();

private:
    int m_socket = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};
