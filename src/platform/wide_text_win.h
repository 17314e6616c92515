/*
 * Converts text between UTF-8 and UTF-16 by calling Win32 twice each way: once to measure, once to
 * fill a string of that size. System error messages are fetched as UTF-16 and go through the same
 * conversion.
 */
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// UTF-8 to the UTF-16 that the wide Win32 calls take, and back.
inline std::wstring widen(const std::string& text) {
    // A length of zero is an error to the conversion call, so empty text returns before it.
    if (text.empty())
        return {};
    // Passing the length instead of -1 keeps a terminator out of the count, and so out of the
    // result.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

inline std::string narrow(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

// The system's description of a Win32 error code, in UTF-8.
inline std::string system_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the call allocates the text itself and stores its address through this
    // argument, hence the cast and the LocalFree below.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Length 0 means no message was found: code 99999 would then read "error 99999".
    std::wstring message = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
    if (buffer)
        LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    return narrow(message);
}

} // namespace platform
