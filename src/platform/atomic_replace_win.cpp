#include "atomic_replace.h"

#include "wide_text_win.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace platform {

namespace {

ReplaceResult failure(DWORD code) {
    return {false, code == ERROR_ACCESS_DENIED, system_error_text(code)};
}

std::wstring temporary_name(const std::wstring& path) {
    static std::atomic<unsigned> counter{0};
    return path + L'.' + std::to_wstring(GetCurrentProcessId()) + L'-' + std::to_wstring(counter++) + L'-' +
           std::to_wstring(GetTickCount64());
}

bool write_all(HANDLE file, std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, content.data() + done, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace

ReplaceResult replace_file_atomically(const std::string& path, std::string_view content) {
    const std::wstring target = widen(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // Moving a file over a folder is refused as "access denied", which is no question of rights.
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {false, false, system_error_text(ERROR_DIRECTORY)};
    // Windows refuses to move a file over a read-only one, but Wine's move replaces it: the file
    // stays protected either way, refused as Windows refuses it.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY))
        return failure(ERROR_ACCESS_DENIED);
    // The new file takes the place of the old one with its own attributes: a hidden or system
    // file stays one.
    const DWORD kept = exists ? attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) : 0;

    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temporary = temporary_name(target);
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return failure(GetLastError());
    }
    if (file == INVALID_HANDLE_VALUE)
        return failure(ERROR_FILE_EXISTS);

    DWORD code = ERROR_SUCCESS;
    if (!write_all(file, content) || !FlushFileBuffers(file))
        code = GetLastError();
    if (!CloseHandle(file) && code == ERROR_SUCCESS)
        code = GetLastError();
    if (code == ERROR_SUCCESS &&
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        code = GetLastError();
    if (code != ERROR_SUCCESS) {
        DeleteFileW(temporary.c_str());
        return failure(code);
    }
    return {};
}

} // namespace platform
