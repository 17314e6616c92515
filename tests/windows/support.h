#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// What the Windows tests share: UTF-8 as the platform layer takes it, throwaway folders below the
// system's temporary folder, and reading what other processes leave behind.
namespace wintest {

namespace fs = std::filesystem;

// A u8"" literal as the UTF-8 std::string the platform layer takes.
std::string u8(std::u8string_view text);
// A path as UTF-8, and back.
std::string utf8(const fs::path& path);
fs::path path_from_utf8(const std::string& text);

// A new folder below the system's temporary folder, removed with what it holds at the end of the scope.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const fs::path& path() const { return m_path; }
    fs::path operator/(const fs::path& name) const { return m_path / name; }

private:
    fs::path m_path;
};

void write_file(const fs::path& path, std::string_view content);
std::string read_file(const fs::path& path);
// The names in `folder`, as UTF-8, sorted.
std::vector<std::string> names_in(const fs::path& folder);
DWORD attributes_of(const fs::path& path);

// Waits for a file that another process writes, up to `limit`; true when it holds `content`.
bool wait_for_content(const fs::path& path, std::string_view content, std::chrono::seconds limit);

// The folder of this test program, where the system looks first for its libraries.
fs::path program_folder();

// Sets an environment variable of this process for the scope, and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const wchar_t* value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::wstring m_name;
    std::wstring m_old;
    bool m_had = false;
};

std::wstring environment_variable(const wchar_t* name);

} // namespace wintest
