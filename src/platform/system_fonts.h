#pragma once

#include <optional>
#include <string>

namespace platform {

// The family name of the first face of `font_file` (UTF-8) when the system's font list already
// holds that file, so that it can be used by name without registering it again; nothing when the
// system does not know the file or cannot say.
std::optional<std::string> installed_font_family(const std::string& font_file);

} // namespace platform
