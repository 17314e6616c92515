/*
 * Loads real DLLs through SharedLibrary::open and checks which of the given names is taken, from
 * which folder, and what error() says when none loads. The test DLL beside the program serves as
 * the library to find: calling its function and getting 42 shows that the looked-up address works.
 * Two cases copy that DLL under another name, once into a current folder that must be ignored and
 * once into the program's folder, where it must be found.
 */
#include "platform/shared_library.h"
#include "platform/wide_text_win.h"

#include "support.h"

#include <doctest/doctest.h>

using namespace wintest;

namespace {

using Answer = int (*)();

// A library without the function fails at the REQUIRE instead of being called through null. The
// cast must name the function's real type, since nothing checks it.
int answer_of(const platform::SharedLibrary& library) {
    void* const address = library.function("tandrel_test_answer");
    REQUIRE(address != nullptr);
    return reinterpret_cast<Answer>(address)();
}

} // namespace

// tests/windows/run puts tandrel_test_library.dll beside the test program.
TEST_CASE("shared library: the first name that loads, from the program's folder") {
    const platform::SharedLibrary library =
        platform::SharedLibrary::open({"tandrel_missing.dll", "tandrel_test_library.dll"});

    REQUIRE(library.is_loaded());
    CHECK(library.error().empty());
    CHECK(answer_of(library) == 42);
    CHECK(library.function("tandrel_no_such_function") == nullptr);
}

TEST_CASE("shared library: a system library, from the system folder") {
    const platform::SharedLibrary library = platform::SharedLibrary::open({"version.dll"});

    REQUIRE(library.is_loaded());
    CHECK(library.function("GetFileVersionInfoSizeW") != nullptr);
}

TEST_CASE("shared library: none loads, and each name says why") {
    const platform::SharedLibrary library =
        platform::SharedLibrary::open({"tandrel_missing.dll", "tandrel_gone.dll"});

    CHECK_FALSE(library.is_loaded());
    const std::string why = platform::system_error_text(ERROR_MOD_NOT_FOUND);
    // The reasons stand in the order the names were given, each after its own name.
    CHECK(library.error() == "tandrel_missing.dll: " + why + "; tandrel_gone.dll: " + why);
    CHECK(library.function("tandrel_test_answer") == nullptr);
}

TEST_CASE("shared library: no name") {
    const platform::SharedLibrary library = platform::SharedLibrary::open({});

    CHECK_FALSE(library.is_loaded());
    CHECK(library.error() == "no library file named");
}

TEST_CASE("shared library: a file in the current folder is not loaded in the program's stead") {
    TemporaryFolder folder;
    // The new name matters: under its own name the DLL would be found beside the program and the
    // case would prove nothing.
    fs::copy_file(program_folder() / "tandrel_test_library.dll", folder / "tandrel_planted.dll");
    const fs::path before = fs::current_path();
    fs::current_path(folder.path());

    const platform::SharedLibrary library = platform::SharedLibrary::open({"tandrel_planted.dll"});
    // Put back before the check, because the current folder belongs to the whole process and later
    // tests use it.
    fs::current_path(before);

    CHECK_FALSE(library.is_loaded());
}

TEST_CASE("shared library: libcurl shipped beside the program is found under its names") {
    const std::vector<std::string> names = platform::libcurl_file_names();
    REQUIRE_FALSE(names.empty());
    // The last name, so every name before it is tried and passed over first.
    const fs::path copy = program_folder() / path_from_utf8(names.back());
    fs::copy_file(program_folder() / "tandrel_test_library.dll", copy);

    const platform::SharedLibrary library = platform::SharedLibrary::open(names);

    REQUIRE(library.is_loaded());
    // The answer shows that the copy was loaded and not a real libcurl from elsewhere, which has
    // no such function.
    CHECK(answer_of(library) == 42);
}
