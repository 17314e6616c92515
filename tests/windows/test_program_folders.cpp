#include "platform/program_folders.h"
#include "platform/wide_text_win.h"

#include "support.h"

#include <doctest/doctest.h>

using namespace wintest;

// The known folders, checked against what the system also tells every program through its
// environment: Program Files of this 64-bit program and the one of 32-bit programs.
TEST_CASE("program folders: Program Files and Program Files (x86)") {
    const std::vector<std::string> expected{platform::narrow(environment_variable(L"ProgramW6432")),
                                            platform::narrow(environment_variable(L"ProgramFiles(x86)"))};
    REQUIRE_FALSE(expected[0].empty());
    REQUIRE_FALSE(expected[1].empty());
    REQUIRE(expected[0] != expected[1]);

    const std::vector<std::string> folders = platform::installed_program_folders();

    CHECK(folders == expected);
    for (const std::string& folder : folders)
        CHECK(fs::is_directory(path_from_utf8(folder)));
}
