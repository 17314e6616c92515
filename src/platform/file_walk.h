#pragma once

#include <string>
#include <vector>

namespace platform {

// The paths, relative to `folder`, of the files below it at any depth, with "/" between the
// names, in no particular order. Only names are read, one listing per folder. A file is a regular
// file or a link to one; linked folders are not entered, so a link loop cannot hold the walk.
// Folders that cannot be listed are left out without a word, and a `folder` that is not a folder
// gives nothing. `folder` is UTF-8; on Windows the paths are UTF-8, elsewhere they are the names'
// bytes as the file system holds them.
std::vector<std::string> files_below(const std::string& folder);

} // namespace platform
