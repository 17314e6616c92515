/*
 * Walks the tree with a stack of pending folders instead of recursion. Each folder is listed to
 * its end and closed before the next is opened; the wide path serves the system calls, the UTF-8
 * relative path the callback.
 */
#include "file_walk.h"

#include "wide_text_win.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace platform {

namespace {

struct PendingFolder {
    std::wstring path;
    std::string relative; // "" for the top folder, else "a/b/"
};

bool is_dot_or_dot_dot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

} // namespace

void for_each_file_below(const std::string& folder, const std::function<void(std::string_view)>& found) {
    if (folder.empty())
        return;
    // Only the attributes of the top folder are checked here, not whether it is a link, so a
    // linked top folder is still walked.
    const DWORD top_attributes = GetFileAttributesW(widen(folder).c_str());
    if (top_attributes == INVALID_FILE_ATTRIBUTES || !(top_attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    std::vector<PendingFolder> pending{{widen(folder), {}}};
    while (!pending.empty()) {
        PendingFolder current = std::move(pending.back());
        pending.pop_back();
        std::wstring pattern = current.path;
        if (pattern.back() != L'\\' && pattern.back() != L'/')
            pattern += L'\\';
        // Kept without the `*` to build the children's paths: for `C:\a` the pattern is `C:\a\*`,
        // and a child b is pushed as `C:\a\b`.
        const std::wstring prefix = pattern;
        pattern += L'*';
        WIN32_FIND_DATAW entry;
        // FindExInfoBasic leaves out the short 8.3 names, which are not used here.
        HANDLE listing = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                          nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (listing == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (is_dot_or_dot_dot(entry.cFileName))
                continue;
            const std::string name = narrow(entry.cFileName);
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                found(current.relative + name);
            else if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) // linked folders stay out
                pending.push_back({prefix + entry.cFileName, current.relative + name + '/'});
        } while (FindNextFileW(listing, &entry));
        FindClose(listing);
    }
}

} // namespace platform
