// One chat exchange through http_send, one process per exchange, for compare_with_curl.sh.
// Usage: chat_once URL BODY_FILE   (POSTs the file as JSON, prints the reply body)

#include "platform/http_client.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: chat_once URL BODY_FILE\n";
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    if (!file) {
        std::cerr << "chat_once: cannot read " << argv[2] << '\n';
        return 2;
    }
    platform::HttpRequest request;
    request.method = "POST";
    request.url = argv[1];
    request.headers = {"Content-Type: application/json"};
    request.body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());

    const platform::HttpResponse response = platform::http_send(request);
    if (!response.completed) {
        std::cerr << "chat_once: " << response.error << '\n';
        return 1;
    }
    std::cout << response.body;
    return response.status == 200 ? 0 : 1;
}
