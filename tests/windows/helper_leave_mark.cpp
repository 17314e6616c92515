// A program the launcher tests start: it writes "ran" to mark.txt beside itself, so a test sees
// which copy of it ran.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void leave_mark(const std::wstring& path) {
    if (FILE* file = _wfopen(path.c_str(), L"wb")) {
        std::fputs("ran", file);
        std::fclose(file);
    }
}

} // namespace

int main() {
    wchar_t name[MAX_PATH];
    std::wstring own(name, GetModuleFileNameW(nullptr, name, MAX_PATH));
    leave_mark(own.substr(0, own.find_last_of(L'\\') + 1) + L"mark.txt");
    return 0;
}
