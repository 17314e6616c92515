/*
 * Looks up libcurl's functions at run time and keeps one initialised table of them for the
 * process. load_curl_api() opens the library and fills the table through find(), which collects
 * the absent names, so a table is handed out only when complete. curl_api() adds the global
 * initialisation and keeps the outcome; a failure is kept too and not tried again.
 */
#include "curl_api.h"

#include "shared_library.h"

#include <cstring>

namespace platform {

namespace {

// The address is copied bytewise because C++ does not guarantee a cast from an object pointer to a
// function pointer; the assertion makes sure that both have the same size.
template <typename Function>
bool find(const SharedLibrary& library, const char* name, Function& function, std::string& missing) {
    void* address = library.function(name);
    if (!address) {
        missing += missing.empty() ? name : std::string(", ") + name;
        return false;
    }
    static_assert(sizeof(function) == sizeof(address));
    std::memcpy(&function, &address, sizeof(function));
    return true;
}

} // namespace

CurlApiLoad load_curl_api(const std::vector<std::string>& file_names) {
    CurlApiLoad load;
    const SharedLibrary library = SharedLibrary::open(file_names);
    if (!library.is_loaded()) {
        load.error = "libcurl could not be loaded: " + library.error();
        return load;
    }
    CurlApi api;
    std::string missing;
    bool all = true;
    // `&=` does not short-circuit as `&&` would, so every lookup runs and the error names all
    // absent functions at once, such as "curl_multi_poll, curl_slist_append".
    all &= find(library, "curl_global_init", api.global_init, missing);
    all &= find(library, "curl_easy_init", api.easy_init, missing);
    all &= find(library, "curl_easy_cleanup", api.easy_cleanup, missing);
    all &= find(library, "curl_easy_setopt", api.easy_setopt, missing);
    all &= find(library, "curl_easy_getinfo", api.easy_getinfo, missing);
    all &= find(library, "curl_easy_strerror", api.easy_strerror, missing);
    all &= find(library, "curl_multi_init", api.multi_init, missing);
    all &= find(library, "curl_multi_cleanup", api.multi_cleanup, missing);
    all &= find(library, "curl_multi_add_handle", api.multi_add_handle, missing);
    all &= find(library, "curl_multi_remove_handle", api.multi_remove_handle, missing);
    all &= find(library, "curl_multi_perform", api.multi_perform, missing);
    all &= find(library, "curl_multi_poll", api.multi_poll, missing);
    all &= find(library, "curl_multi_info_read", api.multi_info_read, missing);
    all &= find(library, "curl_multi_strerror", api.multi_strerror, missing);
    all &= find(library, "curl_slist_append", api.slist_append, missing);
    all &= find(library, "curl_slist_free_all", api.slist_free_all, missing);
    if (!all) {
        load.error = "libcurl could not be loaded: the library lacks " + missing;
        return load;
    }
    load.api = api;
    return load;
}

const CurlApiLoad& curl_api() {
    // A function-local static: initialised once, and every other thread waits for that.
    static const CurlApiLoad loaded = [] {
        CurlApiLoad load = load_curl_api(libcurl_file_names());
        if (load.api) {
            const CURLcode initialised = load.api->global_init(CURL_GLOBAL_DEFAULT);
            if (initialised != CURLE_OK) {
                load.error =
                    std::string("libcurl could not be initialised: ") + load.api->easy_strerror(initialised);
                // Callers test `api` alone, so it has to be empty after a failed initialisation.
                // The message above is built first because it calls through the table.
                load.api.reset();
            }
        }
        return load;
    }();
    return loaded;
}

} // namespace platform
