/*
 * Runs platform::replace_file_atomically on real files and checks its result, the file's content
 * and the folder's listing. The listing matters as much as the content, because a temporary file
 * left behind shows up only there. doctest runs a case afresh for each SUBCASE, so every variant
 * gets its own TemporaryFolder and starts from the initial values above the subcases.
 */
#include "platform/atomic_replace.h"
#include "platform/wide_text_win.h"

#include "support.h"

#include <doctest/doctest.h>

using namespace wintest;

TEST_CASE("atomic replace: a new file gets the content and nothing is left beside it") {
    TemporaryFolder folder;
    const fs::path path = folder / "config.json";

    // The line ends are "\r\n" on purpose: read_file reads in binary, so any translation on the
    // way would show.
    const platform::ReplaceResult result = platform::replace_file_atomically(utf8(path), "{\r\n}\r\n");

    CHECK(result.ok);
    CHECK(result.error.empty());
    CHECK(read_file(path) == "{\r\n}\r\n");
    CHECK(names_in(folder.path()) == std::vector<std::string>{"config.json"});
}

TEST_CASE("atomic replace: an existing file gets the new content and keeps its attributes") {
    TemporaryFolder folder;
    const fs::path path = folder / "keywords.csv";
    write_file(path, "old");
    DWORD kept = 0;
    SUBCASE("hidden") {
        kept = FILE_ATTRIBUTE_HIDDEN;
    }
    SUBCASE("hidden and system") {
        kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    }
    SUBCASE("plain") {
        kept = 0;
    }
    // "No attributes" is set through FILE_ATTRIBUTE_NORMAL, so a `kept` of 0 is swapped for it.
    REQUIRE(SetFileAttributesW(path.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL));
    // 3145735 bytes; the extra 7 leave an uneven last piece for any block size that is a power of
    // two above 1.
    const std::string content(3 * 1024 * 1024 + 7, 'x'); // many writes' worth on most file systems

    const platform::ReplaceResult result = platform::replace_file_atomically(utf8(path), content);

    CHECK(result.ok);
    CHECK((read_file(path) == content)); // not decomposed: 3 MiB would fill the log
    // The mask leaves out attributes such as archive, which the system may set by itself; for
    // "plain" the result must be 0.
    CHECK((attributes_of(path) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == kept);
    CHECK(names_in(folder.path()) == std::vector<std::string>{"keywords.csv"});
}

// Each subcase puts one obstacle in place and sets the expected error code; the shared part below
// makes the call and compares.
TEST_CASE("atomic replace: what is in the way is refused, with the failing step's own error") {
    TemporaryFolder folder;
    fs::path path = folder / "articles_3.txt";
    write_file(path, "old article");
    HANDLE holder = INVALID_HANDLE_VALUE;
    bool access_denied = false;
    DWORD code = 0;
    SUBCASE("a read-only file") {
        REQUIRE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
        access_denied = true;
        code = ERROR_ACCESS_DENIED;
    }
    SUBCASE("a file open elsewhere without sharing") {
        // Share mode 0 refuses every other open for as long as the handle lives, so it has to stay
        // open across the call.
        holder = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        REQUIRE(holder != INVALID_HANDLE_VALUE);
        access_denied = true;
        code = ERROR_ACCESS_DENIED;
    }
    SUBCASE("a folder where the file should be") {
        // The folder takes the file's name, so `path` still points at the obstacle. access_denied
        // stays false here and in the next subcase.
        fs::remove(path);
        fs::create_directory(path);
        code = ERROR_DIRECTORY;
    }
    SUBCASE("no folder to write in") {
        path = folder / "gone" / "articles_3.txt";
        code = ERROR_PATH_NOT_FOUND;
    }
    // Taken after the subcase's set-up, since the folder's contents differ between subcases.
    const std::vector<std::string> before = names_in(folder.path());

    const platform::ReplaceResult result = platform::replace_file_atomically(utf8(path), "new article");
    // Closed before the checks, because read_file could not open the file while it is held without
    // sharing.
    if (holder != INVALID_HANDLE_VALUE)
        CloseHandle(holder);

    CHECK_FALSE(result.ok);
    CHECK(result.access_denied == access_denied);
    // The expected text comes from the same system call wrapper, so the check does not depend on
    // the system's language.
    CHECK(result.error == platform::system_error_text(code));
    // Only the first two subcases still have a file at `path`; for the others the listing alone is
    // compared.
    if (fs::is_regular_file(path))
        CHECK(read_file(path) == "old article");
    // Nothing new is left behind, not even the temporary file.
    CHECK(names_in(folder.path()) == before);
}

// The emoji 🎉 lies outside the 16-bit range: it takes four bytes in UTF-8 and two units in a
// Windows name, so a conversion that handles single units only would fail here.
TEST_CASE("atomic replace: a path with Japanese and emoji") {
    TemporaryFolder folder;
    const fs::path sub = folder / fs::path(u8"記事 🎉");
    fs::create_directory(sub);
    // Joined by hand in UTF-8, so the function under test gets the bytes as a caller would pass
    // them.
    const std::string path = utf8(sub) + '\\' + u8(u8"下書き✍️📝.txt");
    const std::string content = u8(u8"タイトル：春の旅 🌸\r\n");

    const platform::ReplaceResult result = platform::replace_file_atomically(path, content);

    CHECK(result.ok);
    CHECK(names_in(sub) == std::vector<std::string>{u8(u8"下書き✍️📝.txt")});
    CHECK(read_file(path_from_utf8(path)) == content);
}
