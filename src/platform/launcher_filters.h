#pragma once

namespace platform {

// File-chooser filters, in Qt's "Name (*.ext)" form, offered after the Windows ones when the user
// picks a program for us to start: what start_script and shell_open can run on this platform
// besides .bat and .exe files. Empty on Windows.
#ifdef _WIN32
inline constexpr const char* extra_script_filter = "";
inline constexpr const char* extra_program_filter = "";
#else
inline constexpr const char* extra_script_filter = "Shell scripts (*.sh)";
inline constexpr const char* extra_program_filter = "All files (*)";
#endif

} // namespace platform
