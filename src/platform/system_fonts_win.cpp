#include "system_fonts.h"

namespace platform {

// The candidates on Windows stay files to register: nothing is looked up here.
std::optional<std::string> installed_font_family(const std::string&) {
    return std::nullopt;
}

} // namespace platform
