#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The libcurl functions the HTTP client calls, found in the library when the first request needs
// them. Linked in, libcurl and the two dozen libraries it brings (TLS, Kerberos, LDAP, SSH, ...)
// would be loaded at every start of the program, before its window is shown.
struct CurlApi {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_strerror) multi_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

struct CurlApiLoad {
    std::optional<CurlApi> api; // none when libcurl could not be loaded
    std::string error;          // then why not, as a request's failure says it
};

// Loads libcurl from the first of `file_names` that loads and finds every function above in it.
// Does not initialise the library.
CurlApiLoad load_curl_api(const std::vector<std::string>& file_names);

// This system's libcurl, loaded and initialised on the first call; the same answer ever after.
// Safe from any thread.
const CurlApiLoad& curl_api();

} // namespace platform
