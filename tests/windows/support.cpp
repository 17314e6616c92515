/*
 * Gives the Windows tests their folders, files, text conversions and environment changes.
 * TemporaryFolder and ScopedVariable undo in their destructors what their constructors set up, so
 * a test that leaves its scope early through a failed REQUIRE still cleans up. write_file throws
 * on failure, whereas read_file gives empty text for a file it cannot open.
 */
#include "support.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace wintest {

std::string u8(std::u8string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::string utf8(const fs::path& path) {
    return u8(path.u8string());
}

// A path built from plain char text would be read in the system's code page; char8_t marks it as
// UTF-8.
fs::path path_from_utf8(const std::string& text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

TemporaryFolder::TemporaryFolder() {
    static std::atomic<unsigned> counter{0};
    // The process ID keeps test programs running side by side apart, the counter the folders
    // within one: "tandrel-4321-0", "tandrel-4321-1".
    m_path = fs::temp_directory_path() /
             (L"tandrel-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
    // Process IDs are reused, so a folder of this name may remain from an earlier run.
    fs::remove_all(m_path);
    fs::create_directories(m_path);
}

TemporaryFolder::~TemporaryFolder() {
    // Read-only files are not deleted on Windows; whatever stays goes with the Wine prefix.
    std::error_code error;
    // The error_code overloads keep the clean-up from throwing out of a destructor.
    for (auto it = fs::recursive_directory_iterator(m_path, error); !error && it != fs::end(it);
         it.increment(error))
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(m_path, error);
}

void write_file(const fs::path& path, std::string_view content) {
    // Binary mode keeps "\n" from being written as "\r\n".
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Flushing here brings a failed write to light, which the stream's destructor would swallow.
    if (!out.flush())
        throw std::runtime_error("cannot write " + utf8(path));
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

DWORD attributes_of(const fs::path& path) {
    return GetFileAttributesW(path.c_str());
}

bool wait_for_content(const fs::path& path, std::string_view content, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::error_code error;
        // Comparing the whole content rejects a half-written file. The existence check matters
        // when `content` is empty, since a missing file reads as empty too.
        if (fs::exists(path, error) && read_file(path) == content)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

fs::path program_folder() {
    wchar_t name[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
    return fs::path(std::wstring(name, length)).parent_path();
}

std::wstring environment_variable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    // The first call counts the closing null, the second does not: "abc" gives 4, then 3, and
    // resize drops the extra character.
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

// m_had tells a variable that was set but empty (size 1) from one that was not set (size 0); m_old
// is empty for both.
ScopedVariable::ScopedVariable(const wchar_t* name, const wchar_t* value)
    : m_name(name), m_old(environment_variable(name)), m_had(GetEnvironmentVariableW(name, nullptr, 0) != 0) {
    SetEnvironmentVariableW(name, value);
}

ScopedVariable::~ScopedVariable() {
    // A null value removes the variable, which restores one that was not set before.
    SetEnvironmentVariableW(m_name.c_str(), m_had ? m_old.c_str() : nullptr);
}

} // namespace wintest
