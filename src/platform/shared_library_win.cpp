#include "shared_library.h"

#include "wide_text_win.h"

#include <windows.h>

#include <cstring>

namespace platform {

SharedLibrary SharedLibrary::open(const std::vector<std::string>& file_names) {
    SharedLibrary library;
    for (const std::string& name : file_names) {
        // Only the program's folder and the system folder: never the current folder or PATH, where
        // a planted file of the same name could be loaded in its place.
        HMODULE module = LoadLibraryExW(widen(name).c_str(), nullptr,
                                        LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module) {
            library.m_handle = module;
            library.m_error.clear();
            return library;
        }
        if (!library.m_error.empty())
            library.m_error += "; ";
        library.m_error += name + ": " + system_error_text(GetLastError());
    }
    if (file_names.empty())
        library.m_error = "no library file named";
    return library;
}

void* SharedLibrary::function(const char* name) const {
    if (!m_handle)
        return nullptr;
    const FARPROC address = GetProcAddress(static_cast<HMODULE>(m_handle), name);
    void* result = nullptr;
    static_assert(sizeof(result) == sizeof(address));
    std::memcpy(&result, &address, sizeof(result));
    return result;
}

std::vector<std::string> libcurl_file_names() {
    // The name of curl's own Windows builds, then the plain one other builds use.
    return {"libcurl-x64.dll", "libcurl.dll"};
}

} // namespace platform
