#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A server that misbehaves the way a failing peer does, in front of a fake server (or any HTTP
// server on this machine): requests whose request line matches the fault's pattern get the fault,
// every other request passes through unchanged. One request per connection, as the program's HTTP
// client sends them.
class FaultyProxy {
public:
    enum class Fault {
        None,
        Reset,       // the connection is reset as soon as the request is in
        DieMidReply, // the reply's head and half its body, then the connection closes
        EndlessBody, // a chunked body of blanks that never ends
        // A reply head, then a chunked body that never ends, one byte per trickle interval: however
        // short the real reply, only the exchange's own limit can end it.
        Trickle,
    };

    // `upstream_port`: the server on 127.0.0.1 that answers requests passed through. Listens on an
    // ephemeral port before returning; throws std::runtime_error when it cannot.
    explicit FaultyProxy(int upstream_port);
    ~FaultyProxy();
    FaultyProxy(const FaultyProxy&) = delete;
    FaultyProxy& operator=(const FaultyProxy&) = delete;

    int port() const { return m_port; }
    std::string base_url() const; // "http://127.0.0.1:<port>"

    // Requests whose first line contains `pattern` (e.g. "POST /API/GenerateText2Image") get `fault`.
    void set_fault(std::string pattern, Fault fault,
                   std::chrono::milliseconds trickle_interval = std::chrono::seconds(1));
    int faults_served() const;      // connections that got the fault
    std::size_t bytes_sent() const; // bytes of faulty replies handed to the network

private:
    void accept_loop();
    void serve(int client);
    bool send_all(int socket, const char* data, std::size_t size);
    std::string fetch_upstream(const std::string& request);
    bool pause(std::chrono::milliseconds duration); // false when the proxy is stopping

    int m_socket = -1;
    int m_port = 0;
    int m_upstream_port = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_acceptor;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::thread> m_connections;
    std::string m_pattern;
    Fault m_fault = Fault::None;
    std::chrono::milliseconds m_trickle_interval{1000};
    int m_faults_served = 0;
    std::size_t m_bytes_sent = 0;
};
