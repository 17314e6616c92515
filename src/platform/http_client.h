#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
    std::string method = "GET"; // "GET" or "POST"
    std::string url;            // scheme, host, port and path; no query
    // Appended as ?name=value&..., each part percent-encoded (RFC 3986 unreserved set kept, space as %20).
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<std::string> headers; // "Name: value"
    std::string body;                 // sent as is for POST
    // Limit for establishing the connection (TCP and TLS). Zero: curl's default of 300 s.
    std::chrono::milliseconds connect_timeout{30000};
    // Limit for each single wait on the exchange: the longest time without any byte sent or received,
    // counted from the moment the connection stands. Zero: no limit. The exchange as a whole also
    // ends once it has spent the connect limit plus four wait limits without steady progress either
    // way (see ExchangeLimit), so a server that trickles bytes just often enough to meet the wait
    // limit cannot hold the caller for ever, while a large body that keeps moving is never cut off.
    std::chrono::milliseconds wait_timeout{30000};
    // A longer body (or a longer announced Content-Length) fails the call.
    std::size_t max_response_bytes = 64u * 1024 * 1024;
};

struct HttpResponse {
    // True when an HTTP response arrived whole, whatever its status.
    bool completed = false;
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // as received, names as sent
    // The failure's own description when !completed.
    std::string error;
};

// Performs one exchange synchronously on the calling thread. Safe to call from several threads at once.
HttpResponse http_send(const HttpRequest& request);

// Loads libcurl now rather than at the first request. Loading holds the dynamic loader's lock for
// a while, and any thread starting a thread meanwhile waits for it.
void preload_http_library();

// Tests only: every later exchange waits at most `cap` to connect and on each wait (zero lifts the
// cap), so a test sees a limit of minutes end an exchange without waiting minutes. The program never
// calls it; its limits stay the ones each caller sets.
void cap_time_limits_for_tests(std::chrono::milliseconds cap);

// Tests only: every later exchange accepts at most `cap` bytes of response (zero lifts the cap), so
// a test of an endless body checks the cap, not how fast this machine moves 256 MiB. The program
// never calls it.
void cap_response_sizes_for_tests(std::size_t cap);

// Tests only: every later https exchange trusts the certificate authorities in this PEM file instead
// of the system's (an empty path goes back to the system's). The program never calls it.
void trust_ca_file_for_tests(const std::string& pem_path);

// RFC 3986 percent-encoding: unreserved characters kept, every other byte as %XX (upper case).
std::string percent_encode(const std::string& text);

} // namespace platform
