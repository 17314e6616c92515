/*
 * Finds the first status line that starts with the given field and parses the number after it.
 */
#include "process_memory.h"

#include <cstring>
#include <fstream>
#include <string>

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}
