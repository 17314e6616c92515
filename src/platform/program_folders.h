#pragma once

#include <string>
#include <vector>

namespace platform {

// The folders where the system keeps installed programs, in UTF-8. A program started from one of
// them (or from below one) is an installed copy: its work never goes beside it, even when this
// process could write there, as root or an elevated administrator can.
std::vector<std::string> installed_program_folders();

} // namespace platform
