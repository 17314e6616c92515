// Runs FakeSwarmServer as a process of its own, for launch scripts that pretend to start SwarmUI.
// Usage: fake_swarm_server --port N [--pid-file PATH] [--lifetime-ms N] [--start-delay-ms N]
//                          [--start-when-exists PATH]
// Before it listens it waits --start-delay-ms, then until the file --start-when-exists exists (a
// test's signal that the wait it plays through is over). Writes the pid file at once, so a test can
// stop it while it still waits; prints "listening on 127.0.0.1:<port>" once it listens; exits after
// the lifetime or on SIGTERM / SIGINT.

#include "fakes/fake_swarm_server.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: fake_swarm_server --port N [--pid-file PATH] [--lifetime-ms N] [--start-delay-ms N]"
                 " [--start-when-exists PATH]\n";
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

long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Waits up to `ms` for a stop signal; true when one came.
bool stop_signal_within(const sigset_t& signals, long long ms) {
    const long long until = monotonic_ms() + ms;
    for (;;) {
        const long long left = std::max(0LL, until - monotonic_ms());
        timespec remaining{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
        if (sigtimedwait(&signals, nullptr, &remaining) >= 0)
            return true;
        if (errno != EINTR)
            return false; // EAGAIN: the time is over
    }
}

} // namespace

int main(int argc, char** argv) {
    std::optional<long long> port;
    std::string pid_file;
    std::string start_file;
    long long lifetime_ms = 60000;
    long long start_delay_ms = 0;

    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        std::optional<long long> number;
        if (option == "--pid-file") {
            pid_file = value;
        } else if (option == "--start-when-exists") {
            start_file = value;
        } else if (!(number = parse_number(value))) {
            return usage();
        } else if (option == "--port" && *number <= 65535) {
            port = number;
        } else if (option == "--lifetime-ms") {
            lifetime_ms = *number;
        } else if (option == "--start-delay-ms") {
            start_delay_ms = *number;
        } else {
            return usage();
        }
    }
    if (!port)
        return usage();

    // Blocked before the server's threads start, so they inherit the mask and only the waits below
    // receive the signals.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    if (!pid_file.empty() && !write_pid_file(pid_file)) {
        std::cerr << "fake_swarm_server: cannot write " << pid_file << '\n';
        return 1;
    }
    const long long started = monotonic_ms();
    if (stop_signal_within(stop_signals, start_delay_ms))
        return 0;
    while (!start_file.empty() && !std::filesystem::exists(start_file)) {
        if (monotonic_ms() - started > lifetime_ms || stop_signal_within(stop_signals, 10))
            return 0;
    }

    try {
        FakeSwarmServer server(static_cast<int>(*port));
        std::cout << "listening on 127.0.0.1:" << server.port() << std::endl;
        stop_signal_within(stop_signals, std::max(0LL, lifetime_ms - (monotonic_ms() - started)));
        server.stop();
    } catch (const std::exception& error) {
        std::cerr << "fake_swarm_server: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
