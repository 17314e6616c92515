#pragma once

#include <string>
#include <thread>

namespace httplib {
class Server;
}

// Runs the bound `server` on a thread of its own and returns once it accepts connections, so that
// stop() is safe from then on. Throws std::runtime_error naming `owner` when listening fails.
std::thread serve_on_thread(httplib::Server& server, const std::string& owner);
