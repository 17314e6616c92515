#pragma once

#include <string>

// Starting outside programs. Paths and texts are UTF-8. Nothing started here is waited for
// or stopped: the programs outlive this process.
namespace platform {

struct LaunchResult {
    bool ok = true;
    std::string error; // the operating system's description when !ok
};

// Asks the system to start the Ollama application (Windows: `start "" "ollama app"` through the
// command shell). Where there is no such application, `ollama serve` is started detached when
// `ollama` is on PATH, and nothing happens otherwise. Its outcome is not examined by callers.
LaunchResult start_ollama_app();

// The Ollama desktop application's install path below the user's home folder; empty where the
// platform has no such application.
std::string ollama_app_path();

// The shell's open-file operation: an executable file is started detached, any other path is
// handed to the desktop's default handler.
LaunchResult shell_open(const std::string& path);

// Runs a launch script (a .bat on Windows, a .sh or any executable elsewhere) detached,
// in a new console where there is one, with the script's folder as working directory. A folder,
// or a file that is neither a .sh script nor executable, is refused with an error.
LaunchResult start_script(const std::string& path);

bool path_exists(const std::string& path);
// A regular file (or a link to one) is at `path`; a folder does not count.
bool file_exists(const std::string& path);

} // namespace platform
