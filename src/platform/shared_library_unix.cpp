/*
 * Loads the first library that dlopen accepts and looks up functions through the handle kept in
 * the returned object.
 */
#include "shared_library.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary SharedLibrary::open(const std::vector<std::string>& file_names) {
    SharedLibrary library;
    for (const std::string& name : file_names) {
        // Local: the library's symbols must not stand in for anyone else's.
        if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            library.m_handle = handle;
            library.m_error.clear();
            return library;
        }
        // Reading dlerror clears it, so the text is fetched once and kept.
        const char* why = dlerror();
        if (!library.m_error.empty())
            library.m_error += "; ";
        library.m_error += why ? std::string(why) : name + ": could not be loaded";
    }
    if (file_names.empty())
        library.m_error = "no library file named";
    return library;
}

void* SharedLibrary::function(const char* name) const {
    // glibc takes a null handle as RTLD_DEFAULT and would search the whole program's symbols
    // instead.
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

std::vector<std::string> libcurl_file_names() {
    return {"libcurl.so.4"};
}

} // namespace platform
