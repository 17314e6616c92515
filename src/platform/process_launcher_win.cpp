#include "process_launcher.h"

#include "wide_text_win.h"

#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

namespace {

// The command shell by its full path in the system directory. A bare "cmd" would be looked for
// in the program's folder and the current folder first, where a planted file could answer.
std::wstring command_shell_path() {
    wchar_t directory[MAX_PATH];
    const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(directory, length) + L"\\cmd.exe";
}

// Runs the command shell with `arguments`; the program is named, so nothing is searched for.
LaunchResult run_command_shell(const std::wstring& arguments, DWORD flags, const std::wstring& directory) {
    const std::wstring shell = command_shell_path();
    if (shell.empty())
        return {false, system_error_text(GetLastError())};
    const std::wstring command_line = L"\"" + shell + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> mutable_line(command_line.begin(), command_line.end());
    mutable_line.push_back(L'\0');
    if (!CreateProcessW(shell.c_str(), mutable_line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process))
        return {false, system_error_text(GetLastError())};
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

} // namespace

LaunchResult start_ollama_app() {
    return run_command_shell(L"/c start \"\" \"ollama app\"", CREATE_NO_WINDOW, {});
}

std::string ollama_app_path() {
    wchar_t home[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", home, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return narrow(std::wstring(home, length) + L"\\AppData\\Local\\Programs\\Ollama\\ollama app.exe");
}

LaunchResult shell_open(const std::string& path) {
    const std::wstring target = widen(path);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32)
        return {false, system_error_text(static_cast<DWORD>(result == SE_ERR_NOASSOC ? ERROR_NO_ASSOCIATION
                                                                                     : GetLastError()))};
    return {};
}

LaunchResult start_script(const std::string& path) {
    const std::filesystem::path script = std::filesystem::u8path(path);
    // cmd.exe would start for a folder too and fail out of sight.
    std::error_code error;
    if (!std::filesystem::is_regular_file(script, error))
        return {false, path + (std::filesystem::exists(script, error) ? ": not a file"
                                                                      : ": No such file or directory")};
    return run_command_shell(L"/c \"\"" + script.wstring() + L"\"\"", CREATE_NEW_CONSOLE,
                             script.parent_path().wstring());
}

bool path_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(path), error);
}

bool file_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), error);
}

} // namespace platform
