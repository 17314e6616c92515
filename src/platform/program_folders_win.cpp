/*
 * Asks the shell for the two Program Files folders and returns the paths it gets in UTF-8, leaving
 * out empty ones.
 */
#include "program_folders.h"

#include "wide_text_win.h"

#include <shlobj.h>
#include <windows.h>

namespace platform {

namespace {

std::string known_folder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    std::string utf8;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        utf8 = narrow(path);
    // Needed after a failed call too; a null pointer is accepted.
    CoTaskMemFree(path);
    return utf8;
}

} // namespace

std::vector<std::string> installed_program_folders() {
    std::vector<std::string> folders;
    for (const std::string& folder :
         {known_folder(FOLDERID_ProgramFiles), known_folder(FOLDERID_ProgramFilesX86)})
        if (!folder.empty())
            folders.push_back(folder);
    return folders;
}

} // namespace platform
