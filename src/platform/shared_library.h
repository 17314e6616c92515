#pragma once

#include <string>
#include <vector>

namespace platform {

// A library loaded while the program runs, when a feature first needs it, instead of at every
// start. It stays loaded until the process ends.
class SharedLibrary {
public:
    // Loads the first of `file_names` that loads, each found the way the system finds the
    // program's own libraries (on Windows: the program's folder, then the system folder only).
    static SharedLibrary open(const std::vector<std::string>& file_names);

    bool is_loaded() const { return m_handle != nullptr; }
    // Why no file name loaded, in the system's words.
    const std::string& error() const { return m_error; }
    // The address of the exported function `name`, or null.
    void* function(const char* name) const;

private:
    void* m_handle = nullptr;
    std::string m_error;
};

// The file names under which this system keeps libcurl (the interface of libcurl 7 and 8).
std::vector<std::string> libcurl_file_names();

} // namespace platform
