/*
 * Sends one HTTP request and blocks until it completes, fails or runs into a limit. http_send()
 * sets up a curl easy handle, drives it through a multi handle in short polls, and between polls
 * checks the idle limit and the ExchangeLimit. curl calls on_header() and on_body() from within
 * that loop, on the same thread, so the Transfer they share with it needs no lock. State common to
 * all requests is the loaded libcurl table and the caps and certificate file set for tests.
 */
#include "http_client.h"

#include "curl_api.h"
#include "exchange_limit.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <mutex>

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Longest single sleep in curl_multi_poll, so the wait limit is checked often even when curl
// itself has no timer pending.
constexpr std::chrono::milliseconds max_poll_interval{50};

// What curl uses when no connect limit is given.
constexpr std::chrono::milliseconds curl_default_connect_limit{300000};

// How many wait limits of time without steady progress a whole exchange may spend beyond its
// connect limit.
constexpr int wait_limits_per_exchange = 4;

// Zero means no cap. Atomic, so a cap can be set while requests run on other threads.
std::atomic<std::int64_t> limit_cap_ms{0};
std::atomic<std::size_t> size_cap_bytes{0};

// Guards the path, which is read as a copy so that no reference outlives the lock.
std::mutex test_ca_mutex;
std::string test_ca_file;

std::string trusted_ca_file_for_tests() {
    std::lock_guard lock(test_ca_mutex);
    return test_ca_file;
}

// A limit of zero or less means "none given", so a cap replaces it instead of losing to it in
// std::min: with a cap of 200 ms, a limit of 0 becomes 200 and one of 100 stays 100.
std::chrono::milliseconds capped(std::chrono::milliseconds limit) {
    const std::chrono::milliseconds cap(limit_cap_ms.load());
    if (cap.count() <= 0)
        return limit;
    return limit.count() <= 0 ? cap : std::min(limit, cap);
}

// Unlike a time limit, a size limit of zero is a real limit here and stays zero under a cap.
std::size_t capped_size(std::size_t limit) {
    const std::size_t cap = size_cap_bytes.load();
    return cap == 0 ? limit : std::min(limit, cap);
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool iequals_prefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && iequals_prefix(a, b);
}

std::string_view trim(std::string_view text) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// What the callbacks share with the loop that drives the exchange.
struct Transfer {
    HttpResponse& response;
    std::size_t max_bytes;
    bool expect_body = true;
    long current_status = 0;
    std::size_t received_bytes = 0; // headers and body, to see that the exchange moves
    std::uint64_t request_body_bytes = 0;
    bool too_large = false;
};

// curl passes one header line per call. A return value other than the length makes curl abort the
// transfer; `too_large` then tells http_send() why.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    transfer.received_bytes += length;
    const std::string_view line(data, length);

    if (line.starts_with("HTTP/")) {
        // A new response begins (after a 1xx, or the first): keep only the final one's headers.
        transfer.response.headers.clear();
        const auto space = line.find(' ');
        // For "HTTP/1.1 200 OK" parsing starts after the first space and stops at the next, giving
        // 200. A line without a number leaves 0, which skips the Content-Length check below.
        long status = 0;
        if (space != std::string_view::npos)
            std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
        transfer.current_status = status;
        return length;
    }
    const std::string_view content = trim(line);
    if (content.empty())
        return length;
    if ((line.front() == ' ' || line.front() == '\t') && !transfer.response.headers.empty()) {
        // Folded continuation of the previous header.
        auto& value = transfer.response.headers.back().second;
        value.append(" ").append(content);
        return length;
    }
    // Only the first colon separates, so "Host: a:80" gives the name "Host" and the value "a:80".
    const auto colon = content.find(':');
    if (colon == std::string_view::npos)
        return length;
    std::string name(trim(content.substr(0, colon)));
    std::string value(trim(content.substr(colon + 1)));

    // Refuse a body announced as too large before any of it arrives.
    if (transfer.expect_body && transfer.current_status >= 200 && iequals(name, "Content-Length")) {
        unsigned long long announced = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), announced);
        // The whole value has to be a number that fits: "12x" or an overflowing count is passed
        // over here, and on_body() still enforces the limit on what arrives.
        if (error == std::errc{} && end == value.data() + value.size()) {
            if (announced > transfer.max_bytes) {
                transfer.too_large = true;
                return 0;
            }
            // The size check above comes first, so a server cannot make this reserve more than
            // `max_bytes`.
            transfer.response.body.reserve(static_cast<std::size_t>(announced));
        }
    }
    transfer.response.headers.emplace_back(std::move(name), std::move(value));
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    transfer.received_bytes += length;
    // Checked before appending, so the body never exceeds the limit. With a limit of 10 and 8
    // bytes held, 2 more are accepted, while 3 more end the transfer and none of them is stored.
    if (transfer.response.body.size() + length > transfer.max_bytes) {
        transfer.too_large = true;
        return 0;
    }
    transfer.response.body.append(data, length);
    return length;
}

// Owns the curl objects of one request. `curl` has to stay the first member: the initialisers of
// `easy` and `multi` call through it, and members are initialised in the order of declaration.
struct CurlHandles {
    const CurlApi& curl;
    CURL* easy = curl.easy_init();
    CURLM* multi = curl.multi_init();
    curl_slist* headers = nullptr;
    bool added = false;

    explicit CurlHandles(const CurlApi& api) : curl(api) {}
    CurlHandles(const CurlHandles&) = delete;
    CurlHandles& operator=(const CurlHandles&) = delete;
    // The order matters: the easy handle leaves the multi handle before either is cleaned up, and
    // the header list is freed last because the easy handle refers to it without owning it.
    // Freeing a null list does nothing.
    ~CurlHandles() {
        if (added)
            curl.multi_remove_handle(multi, easy);
        if (easy)
            curl.easy_cleanup(easy);
        if (multi)
            curl.multi_cleanup(multi);
        curl.slist_free_all(headers);
    }
};

// A URL that already has a query is extended: "/a" with x=1 and y=2 becomes "/a?x=1&y=2", and
// "/a?k=v" with x=1 becomes "/a?k=v&x=1". Only the added names and values are encoded, so `url`
// must arrive encoded.
std::string build_url(const HttpRequest& request) {
    std::string url = request.url;
    char separator = url.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [name, value] : request.query) {
        url += separator;
        url += percent_encode(name);
        url += '=';
        url += percent_encode(value);
        separator = '&';
    }
    return url;
}

// Starts from a fresh response, so headers and body that arrived before a failure do not reach the
// caller.
HttpResponse failed(std::string error) {
    HttpResponse response;
    response.error = std::move(error);
    return response;
}

} // namespace

void cap_time_limits_for_tests(std::chrono::milliseconds cap) {
    limit_cap_ms.store(cap.count());
}

void cap_response_sizes_for_tests(std::size_t cap) {
    size_cap_bytes.store(cap);
}

void trust_ca_file_for_tests(const std::string& pem_path) {
    std::lock_guard lock(test_ca_mutex);
    test_ca_file = pem_path;
}

// Works on bytes, not characters: a space becomes "%20" and a two-byte UTF-8 letter such as C3 A9
// becomes "%C3%A9". Three times the input's size is the longest possible result.
std::string percent_encode(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Plain char may be signed; without the cast, a byte above 7F could be negative and the
        // shift below would index outside `hex`.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

// Pays the cost of loading ahead of the first request. A failure is not reported here; http_send()
// returns it as its error.
void preload_http_library() {
    (void)curl_api();
}

// `request` has to stay alive and unchanged until this returns, because curl reads the body from
// it in place.
HttpResponse http_send(const HttpRequest& request) {
    const CurlApiLoad& loaded = curl_api();
    if (!loaded.api)
        return failed(loaded.error);
    const CurlApi& curl = *loaded.api;

    HttpResponse response;
    const std::size_t max_response_bytes = capped_size(request.max_response_bytes);
    Transfer transfer{response, max_response_bytes};
    transfer.expect_body = request.method != "HEAD";
    char error_buffer[CURL_ERROR_SIZE] = {};

    // Declared after the buffer and sinks the handles point at, so the handles are cleaned up
    // first when this function returns.
    CurlHandles handles(curl);
    if (!handles.easy || !handles.multi)
        return failed("could not create an HTTP transfer");
    CURL* easy = handles.easy;

    const std::string url = build_url(request);
    curl.easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    // Keeps curl from using signals for its time-outs, since signal handlers belong to the whole
    // process and not to one thread.
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string test_ca = trusted_ca_file_for_tests();
    if (!test_ca.empty()) {
        curl.easy_setopt(easy, CURLOPT_CAINFO, test_ca.c_str());
        // Clears the default certificate directory, so that only the test file's certificates
        // count.
        curl.easy_setopt(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    // Nothing comes from the environment: an empty proxy makes curl ignore http_proxy,
    // https_proxy, all_proxy and NO_PROXY, so a Basic-authorised request never passes through a
    // proxy the user did not choose in this program.
    curl.easy_setopt(easy, CURLOPT_PROXY, "");
    const std::chrono::milliseconds connect_limit = capped(request.connect_timeout);
    // Zero makes curl apply its own default, which the exchange limit below has to allow for.
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_limit.count()));
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);

    if (request.method == "GET") {
        curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        // NOBODY sends HEAD and also tells curl not to wait for a body; changing the method's name
        // alone would leave it waiting.
        curl.easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        // CUSTOMREQUEST replaces only the word in the request line. A method such as PUT gets its
        // body from the POST options below; one without a body is sent the way a GET is.
        if (request.method != "POST")
            curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // A POST with an empty body still goes through here, so that curl knows the size is 0 and
        // does not look for data elsewhere.
        if (request.method == "POST" || !request.body.empty()) {
            // The request outlives the transfer, so curl may read the body in place.
            curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl.easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
            transfer.request_body_bytes = request.body.size();
        }
    }

    bool caller_sets_expect = false;
    for (const auto& header : request.headers) {
        caller_sets_expect = caller_sets_expect || iequals_prefix(header, "expect:");
        // slist_append() returns null on failure and leaves the old list as it was. The separate
        // variable keeps that list in `handles`, which then frees it.
        curl_slist* appended = curl.slist_append(handles.headers, header.c_str());
        if (!appended)
            return failed("out of memory for request headers");
        handles.headers = appended;
    }
    if (!caller_sets_expect) {
        // Servers that ignore "Expect: 100-continue" would cost a second's wait on larger bodies.
        curl_slist* appended = curl.slist_append(handles.headers, "Expect:");
        if (!appended)
            return failed("out of memory for request headers");
        handles.headers = appended;
    }
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, handles.headers);

    if (curl.multi_add_handle(handles.multi, easy) != CURLM_OK)
        return failed("could not start an HTTP transfer");
    // Set only after success, so the destructor does not remove a handle that was never added.
    handles.added = true;

    // The wait limit is ours: curl only offers a total limit or a per-second speed check. It starts
    // once the connection stands (curl's connect limit covers the time before) and restarts with
    // every byte that moves either way.
    const auto wait_limit =
        request.wait_timeout.count() > 0 ? capped(request.wait_timeout) : request.wait_timeout;
    const bool wait_limited = wait_limit.count() > 0;
    const auto started = SteadyClock::now();
    // A connect limit of 10 s and a wait limit of 30 s allow 10 + 4 * 30 = 130 s of charged time,
    // with at most 30 s of pay kept for pauses. The connect limit is included because the account
    // starts now, before the connection stands.
    ExchangeLimit exchange_limit((connect_limit.count() > 0 ? connect_limit : curl_default_connect_limit) +
                                     wait_limits_per_exchange * wait_limit,
                                 wait_limit, transfer.request_body_bytes, started);
    bool connected = false;
    bool timed_out = false;
    bool exchange_timed_out = false;
    auto last_activity = started;
    std::size_t seen_received = 0;
    curl_off_t seen_sent = 0;
    std::string multi_error;

    for (;;) {
        int running = 0;
        // Runs before the limits are checked, so a transfer that finishes in this step counts as
        // finished even if a limit has just passed.
        const CURLMcode performed = curl.multi_perform(handles.multi, &running);
        if (performed != CURLM_OK) {
            multi_error = curl.multi_strerror(performed);
            break;
        }
        if (running == 0)
            break;

        const auto now = SteadyClock::now();
        curl_off_t sent = 0;
        curl.easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        if (!connected) {
            curl_off_t pretransfer = 0;
            curl.easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            // Any of the three shows that connecting is over: curl has recorded the moment before
            // the transfer, or bytes have moved. Resetting `last_activity` keeps the time spent
            // connecting out of the idle time.
            if (pretransfer > 0 || sent > 0 || transfer.received_bytes > 0) {
                connected = true;
                last_activity = now;
            }
        }
        if (sent != seen_sent || transfer.received_bytes != seen_received) {
            seen_sent = sent;
            seen_received = transfer.received_bytes;
            last_activity = now;
        }

        auto poll_for = max_poll_interval;
        // Observed on every round, also while connecting, so that bytes and elapsed time are
        // matched in small steps.
        if (wait_limited &&
            !exchange_limit.observe(now, static_cast<std::uint64_t>(std::max<curl_off_t>(sent, 0)),
                                    transfer.received_bytes)) {
            exchange_timed_out = true;
            break;
        }
        if (connected && wait_limited) {
            const auto idle = now - last_activity;
            if (idle >= wait_limit) {
                timed_out = true;
                break;
            }
            // Sleeps no longer than the idle time left: with a limit of 100 ms and 70 ms idle, at
            // most 30 ms. Rounding up matters, as 0.4 ms rounded down would be a poll of 0 ms and
            // the loop would spin until the limit.
            poll_for = std::min(poll_for, std::chrono::ceil<std::chrono::milliseconds>(wait_limit - idle));
        }
        const CURLMcode polled =
            curl.multi_poll(handles.multi, nullptr, 0, static_cast<int>(poll_for.count()), nullptr);
        if (polled != CURLM_OK) {
            multi_error = curl.multi_strerror(polled);
            break;
        }
    }

    CURLcode result = CURLE_OK;
    bool done = false;
    int queued = 0;
    // The transfer's own result comes only through this queue; multi_perform() reports on the
    // multi handle. `done` stays false when the loop ended before curl finished.
    while (CURLMsg* message = curl.multi_info_read(handles.multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            result = message->data.result;
            done = true;
        }
    }

    // The reasons found here go before curl's result. A body cut off by on_body(), for example,
    // reaches curl as a write error, whose text would hide that the response was too large.
    if (timed_out)
        return failed("Operation timed out after " + std::to_string(wait_limit.count()) +
                      " milliseconds with no data");
    if (exchange_timed_out)
        return failed(exchange_limit.failure());
    if (transfer.too_large)
        return failed("response larger than " + std::to_string(max_response_bytes) + " bytes");
    if (!multi_error.empty())
        return failed(multi_error);
    if (!done)
        return failed("HTTP transfer ended without a result");
    // The buffer holds the details of this failure when curl wrote any; otherwise the general text
    // for the code is used.
    if (result != CURLE_OK)
        return failed(error_buffer[0] != '\0' ? std::string(error_buffer) : curl.easy_strerror(result));

    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    // Means that the exchange ran to its end, not that the server agreed: a 404 also gets here,
    // with its status and body.
    response.completed = true;
    return response;
}

} // namespace platform
