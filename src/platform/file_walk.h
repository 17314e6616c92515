#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Calls `found` with the path, relative to `folder`, of each file below it at any depth, with "/"
// between the names, in no particular order; the view lasts for the call only, so a walk over many
// files costs no allocation per file. Only names are read, one listing per folder. A file is a regular
// file or a link to one; linked folders are not entered, so a link loop cannot hold the walk.
// Folders that cannot be listed are left out without a word, and a `folder` that is not a folder
// gives nothing. `folder` is UTF-8; on Windows the paths are UTF-8, elsewhere they are the names'
// bytes as the file system holds them.
void for_each_file_below(const std::string& folder, const std::function<void(std::string_view)>& found);

} // namespace platform
