// Runs FakeLlmServer as a process of its own, for scripts that pretend to be a language-model server.
// Usage: fake_llm_server --flavour ollama|lmstudio --port N [--pid-file PATH] [--lifetime-ms N]
// Port 0 picks an ephemeral port. Prints "listening on 127.0.0.1:<port>" once it listens, then
// writes the pid file (left in place); exits after the lifetime or on SIGTERM / SIGINT.

#include "fakes/fake_llm_server.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: fake_llm_server --flavour ollama|lmstudio --port N [--pid-file PATH]"
                 " [--lifetime-ms N]\n";
    return 2;
}

std::optional<long long> parse_number(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used != text.size() || value < 0)
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Written aside and renamed, so a script polling for the file never reads half a pid.
bool write_pid_file(const std::string& path) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << ::getpid() << '\n';
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<FakeLlmServer::Flavour> flavour;
    std::optional<long long> port;
    std::string pid_file;
    long long lifetime_ms = 60000;

    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (option == "--flavour") {
            if (value == "ollama")
                flavour = FakeLlmServer::Flavour::Ollama;
            else if (value == "lmstudio")
                flavour = FakeLlmServer::Flavour::LmStudio;
            else
                return usage();
        } else if (option == "--port") {
            port = parse_number(value);
            if (!port || *port > 65535)
                return usage();
        } else if (option == "--pid-file") {
            pid_file = value;
        } else if (option == "--lifetime-ms") {
            const auto parsed = parse_number(value);
            if (!parsed)
                return usage();
            lifetime_ms = *parsed;
        } else {
            return usage();
        }
    }
    if (!flavour || !port)
        return usage();

    // Blocked before the server's threads start, so they inherit the mask and only the wait below
    // receives the signals.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        FakeLlmServer server(*flavour, static_cast<int>(*port));
        std::cout << "listening on 127.0.0.1:" << server.port() << std::endl;
        if (!pid_file.empty() && !write_pid_file(pid_file)) {
            std::cerr << "fake_llm_server: cannot write " << pid_file << '\n';
            return 1;
        }

        timespec remaining{static_cast<time_t>(lifetime_ms / 1000),
                           static_cast<long>(lifetime_ms % 1000) * 1000000};
        timespec started{};
        clock_gettime(CLOCK_MONOTONIC, &started);
        for (;;) {
            if (sigtimedwait(&stop_signals, nullptr, &remaining) >= 0 || errno != EINTR)
                break; // a stop signal, or the lifetime is over (EAGAIN)
            // Interrupted by something else: wait only for what is left of the lifetime.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long elapsed_ms =
                (now.tv_sec - started.tv_sec) * 1000LL + (now.tv_nsec - started.tv_nsec) / 1000000;
            const long long left_ms = std::max(0LL, lifetime_ms - elapsed_ms);
            remaining = {static_cast<time_t>(left_ms / 1000), static_cast<long>(left_ms % 1000) * 1000000};
        }
        server.stop();
    } catch (const std::exception& error) {
        std::cerr << "fake_llm_server: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
