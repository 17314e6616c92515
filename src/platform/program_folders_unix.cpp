#include "program_folders.h"

namespace platform {

std::vector<std::string> installed_program_folders() {
    // Where package managers and `make install` put executables; /bin and /sbin are links into
    // /usr on merged systems and folders of their own elsewhere.
    return {"/usr/bin",        "/usr/sbin",        "/usr/games", "/usr/local/bin",
            "/usr/local/sbin", "/usr/local/games", "/bin",       "/sbin"};
}

} // namespace platform
