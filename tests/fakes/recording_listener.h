#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

// A TCP listener that answers nothing and records what reaches it: it takes each connection, keeps
// the bytes the client sends until the client stops for a moment, and closes it. Stands in for a
// proxy, or for a server, where a test only needs to know whether and what something sent there.
class RecordingListener {
public:
    // `host`: an IPv4 address to listen on (any of 127.0.0.0/8 on Linux); ephemeral port.
    // Throws std::runtime_error when the socket cannot be set up.
    explicit RecordingListener(const std::string& host = "127.0.0.1");
    ~RecordingListener();
    RecordingListener(const RecordingListener&) = delete;
    RecordingListener& operator=(const RecordingListener&) = delete;

    int port() const { return m_port; }
    std::string url() const; // "http://<host>:<port>"

    int connections() const;
    std::string received() const; // every connection's bytes, in order
    // Waits until a connection has been taken and closed again; false when none came in time.
    bool wait_for_connection(std::chrono::milliseconds limit) const;

private:
    void run();

    std::string m_host;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    int m_connections = 0;
    std::string m_received;
};
