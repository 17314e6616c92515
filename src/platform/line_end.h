#pragma once

namespace platform {

// The platform's text line end, used for config.json and article files.
#ifdef _WIN32
inline constexpr const char* text_line_end = "\r\n";
#else
inline constexpr const char* text_line_end = "\n";
#endif

} // namespace platform
