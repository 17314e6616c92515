#include "process_launcher.h"

#include "wide_text_win.h"

#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

namespace {

std::string system_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
    if (buffer)
        LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    return narrow(message);
}

LaunchResult create_process(std::wstring command_line, DWORD flags, const std::wstring& directory) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> mutable_line(command_line.begin(), command_line.end());
    mutable_line.push_back(L'\0');
    if (!CreateProcessW(nullptr, mutable_line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process))
        return {false, system_error_text(GetLastError())};
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

} // namespace

LaunchResult start_ollama_app() {
    return create_process(L"cmd /c start \"\" \"ollama app\"", CREATE_NO_WINDOW, {});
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
    const std::wstring command = L"cmd.exe /c \"\"" + script.wstring() + L"\"\"";
    return create_process(command, CREATE_NEW_CONSOLE, script.parent_path().wstring());
}

bool path_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(path), error);
}

} // namespace platform
