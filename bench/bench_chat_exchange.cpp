/*
 * Times one small chat POST to a fake language-model server, once through platform::http_send and
 * once through bare libcurl, so that the two figures can be compared. Each benchmark starts its
 * own server before its timed loop and sends the same body in each iteration. A failed exchange or
 * a status other than 200 ends that benchmark with an error, so it cannot pass for a fast run.
 */
#include "fakes/fake_llm_server.h"
#include "platform/http_client.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

namespace {

// About 200 bytes, the size of a short chat request.
const std::string chat_body =
    R"({"model":"test-model","messages":[{"role":"system","content":"You are a helpful assistant."},)"
    R"({"role":"user","content":"Write one short sentence about the sea, please."}],)"
    R"("temperature":0.7,"max_tokens":64,"stream":false})";

void bm_http_send_chat(benchmark::State& state) {
    FakeLlmServer server(FakeLlmServer::Flavour::LmStudio);
    platform::HttpRequest request;
    request.method = "POST";
    request.url = server.base_url() + "/v1/chat/completions";
    request.headers = {"Content-Type: application/json"};
    request.body = chat_body;

    for (auto _ : state) {
        const platform::HttpResponse response = platform::http_send(request);
        if (!response.completed || response.status != 200) {
            state.SkipWithError(response.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(response.body.data());
    }
    // Counts the request bodies only, so the reported rate leaves out headers and replies.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chat_body.size()));
}
BENCHMARK(bm_http_send_chat)->Unit(benchmark::kMicrosecond);

// curl may deliver a reply in several pieces, so each one is appended. Returning any count other
// than size * count would make curl abort the transfer.
std::size_t append_to_string(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The same exchange with a fresh easy handle and curl's defaults: the floor our wrapper is measured
// against.
void bm_curl_easy_chat(benchmark::State& state) {
    FakeLlmServer server(FakeLlmServer::Flavour::LmStudio);
    const std::string url = server.base_url() + "/v1/chat/completions";
    // Done here because the first curl_easy_init could otherwise do this setup inside the timed
    // loop.
    curl_global_init(CURL_GLOBAL_DEFAULT);

    for (auto _ : state) {
        std::string body;
        CURL* easy = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        // Setting the body also turns the request into a POST. curl keeps only the pointer, so
        // chat_body has to outlive the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, chat_body.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &append_to_string);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        const CURLcode result = curl_easy_perform(easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
        if (result != CURLE_OK || status != 200) {
            state.SkipWithError(curl_easy_strerror(result));
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chat_body.size()));
}
BENCHMARK(bm_curl_easy_chat)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
