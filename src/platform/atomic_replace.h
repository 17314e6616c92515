#pragma once

#include <string>
#include <string_view>

// Replacing a file's content in one step, below the Qt layer of atomic_file.h. Paths and texts
// are UTF-8.
namespace platform {

struct ReplaceResult {
    bool ok = true;
    // The failing step was refused for lack of permission (EACCES or EPERM; ERROR_ACCESS_DENIED),
    // as that step's own error said.
    bool access_denied = false;
    std::string error; // the operating system's description when !ok
};

// Writes `content` to a new file beside `path`, flushes it to the disk and renames it over
// `path`, so a reader, or a process killed part-way, sees the old content or the new, never a mix.
// An existing file keeps its permissions; a read-only one, or a folder, is not replaced. On
// failure the new file is removed again and `path` is left as it was.
ReplaceResult replace_file_atomically(const std::string& path, std::string_view content);

} // namespace platform
