/*
 * Starts an already bound httplib server on a new thread, then polls every millisecond until it is
 * running or its listen call has returned.
 */
#include "fakes/http_server_thread.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

std::thread serve_on_thread(httplib::Server& server, const std::string& owner) {
    // Shared ownership, because the thread may still write the flag after this function has
    // returned.
    auto listen_ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([&server, listen_ended] {
        server.listen_after_bind();
        *listen_ended = true;
    });
    while (!server.is_running() && !*listen_ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server.is_running()) {
        thread.join();
        throw std::runtime_error(owner + ": listening failed");
    }
    return thread;
}
