#pragma once

#include <string>

// A TCP socket listening on an ephemeral port of `host` (an IPv4 address; any of 127.0.0.0/8 on
// Linux), for the fake servers. Throws std::runtime_error naming `owner` when it cannot be set up.
struct ListeningSocket {
    int fd = -1;
    int port = 0;
};
ListeningSocket listen_on(const char* owner, int backlog, const std::string& host = "127.0.0.1");
