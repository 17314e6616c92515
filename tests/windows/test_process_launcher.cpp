#include "platform/process_launcher.h"
#include "platform/wide_text_win.h"

#include "support.h"

#include <doctest/doctest.h>

using namespace wintest;

namespace {

// A started program has this long to leave its mark: Wine's first console and command shell
// take seconds on a busy machine.
constexpr std::chrono::seconds started_within{60};

// A copy of leave_mark.exe at `path`; it writes "ran" to mark.txt beside itself.
void copy_leave_mark(const fs::path& path) {
    fs::copy_file(program_folder() / "leave_mark.exe", path);
}

} // namespace

// start_script asks for a new console; under Wine without a display that console has no window,
// so what shows here is that the script ran, and where.
TEST_CASE("process launcher: a .bat runs with its own folder as working folder") {
    TemporaryFolder folder;
    const fs::path scripts = folder / fs::path(u8"スクリプト 置き場 & co");
    fs::create_directory(scripts);
    const fs::path script = scripts / fs::path(u8"起動 launch.bat");
    // Relative: the mark lands in the working folder the script was given.
    write_file(script, "@echo off\r\necho ran> ran.txt\r\n");
    const fs::path elsewhere = fs::current_path();
    REQUIRE(elsewhere != scripts);

    const platform::LaunchResult result = platform::start_script(utf8(script));

    REQUIRE(result.ok);
    CHECK(result.error.empty());
    CHECK(wait_for_content(scripts / "ran.txt", "ran\r\n", started_within));
    CHECK_FALSE(fs::exists(elsewhere / "ran.txt"));
}

TEST_CASE("process launcher: a script that is not there, or is a folder, is refused") {
    TemporaryFolder folder;
    fs::create_directory(folder / fs::path(u8"起動.bat"));
    std::string path;
    std::string reason;
    SUBCASE("missing") {
        path = utf8(folder / fs::path(u8"ない.bat"));
        reason = ": No such file or directory";
    }
    SUBCASE("a folder") {
        path = utf8(folder / fs::path(u8"起動.bat"));
        reason = ": not a file";
    }

    const platform::LaunchResult result = platform::start_script(path);

    CHECK_FALSE(result.ok);
    CHECK(result.error == path + reason);
}

TEST_CASE("process launcher: an .exe is opened through the shell") {
    TemporaryFolder folder;
    const fs::path programs = folder / fs::path(u8"プログラム 🎉");
    fs::create_directory(programs);
    const fs::path program = programs / fs::path(u8"LM Studio テスト.exe");
    copy_leave_mark(program);

    const platform::LaunchResult result = platform::shell_open(utf8(program));

    REQUIRE(result.ok);
    CHECK(result.error.empty());
    CHECK(wait_for_content(programs / "mark.txt", "ran", started_within));
}

TEST_CASE("process launcher: opening a file that is not there is reported") {
    TemporaryFolder folder;

    const platform::LaunchResult result = platform::shell_open(utf8(folder / fs::path(u8"ない.exe")));

    CHECK_FALSE(result.ok);
    CHECK(result.error == platform::system_error_text(ERROR_FILE_NOT_FOUND));
}

TEST_CASE("process launcher: the Ollama application is started by name through the command shell") {
    TemporaryFolder folder;
    copy_leave_mark(folder / "ollama app.exe");
    // `start` finds the application on PATH, where Ollama's installer puts its folder.
    const ScopedVariable path(L"PATH",
                              (folder.path().wstring() + L';' + environment_variable(L"PATH")).c_str());

    const platform::LaunchResult result = platform::start_ollama_app();

    REQUIRE(result.ok);
    CHECK(wait_for_content(folder / "mark.txt", "ran", started_within));
}

TEST_CASE("process launcher: the Ollama application's path is below the user's profile") {
    std::wstring profile;
    std::string expected;
    SUBCASE("a Japanese user name") {
        profile = L"C:\\Users\\\u5c71\u7530 \u592a\u90ce"; // 山田 太郎
        expected = u8(u8"C:\\Users\\山田 太郎\\AppData\\Local\\Programs\\Ollama\\ollama app.exe");
    }
    SUBCASE("no profile") {}
    SUBCASE("a profile too long for a path") {
        profile = L"C:\\" + std::wstring(MAX_PATH, L'a');
    }
    const ScopedVariable variable(L"USERPROFILE", profile.empty() ? nullptr : profile.c_str());

    CHECK(platform::ollama_app_path() == expected);
}

TEST_CASE("process launcher: what exists, and what is a file") {
    TemporaryFolder folder;
    write_file(folder / fs::path(u8"記事🎉.txt"), "");
    fs::create_directory(folder / fs::path(u8"画像"));
    std::string path;
    bool exists = false;
    bool is_file = false;
    SUBCASE("a file") {
        path = utf8(folder / fs::path(u8"記事🎉.txt"));
        exists = is_file = true;
    }
    SUBCASE("a folder") {
        path = utf8(folder / fs::path(u8"画像"));
        exists = true;
    }
    SUBCASE("nothing") {
        path = utf8(folder / fs::path(u8"ない.txt"));
    }

    CHECK(platform::path_exists(path) == exists);
    CHECK(platform::file_exists(path) == is_file);
}
