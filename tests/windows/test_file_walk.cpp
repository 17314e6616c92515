#include "platform/file_walk.h"

#include "support.h"

#include <doctest/doctest.h>

#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

using namespace wintest;

namespace {

std::vector<std::string> walk(const std::string& folder,
                              const std::function<void(std::string_view)>& also = nullptr) {
    std::vector<std::string> files;
    platform::for_each_file_below(folder, [&](std::string_view file) {
        // A walk that follows a link loop would run on for minutes; this one ends at once.
        if (files.size() == 1000)
            throw std::runtime_error("the walk found 1000 files: it went round a link loop");
        files.emplace_back(file);
        if (also)
            also(file);
    });
    std::sort(files.begin(), files.end());
    return files;
}

// A junction (a mount point) at `link` to the folder `target`, the way mklink /J makes one.
// Returns the error of the step that failed, or ERROR_SUCCESS.
DWORD make_junction(const fs::path& link, const fs::path& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return GetLastError();
    const HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return GetLastError();
    const std::wstring printed = fs::absolute(target).wstring();
    const std::wstring substitute = L"\\??\\" + printed;
    // REPARSE_DATA_BUFFER's mount-point form, which the user-mode headers do not declare.
    struct {
        DWORD tag;
        WORD data_length;
        WORD reserved;
        WORD substitute_offset, substitute_length, printed_offset, printed_length;
        wchar_t names[2 * MAX_PATH + 2];
    } data{};
    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    data.substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    data.printed_offset = static_cast<WORD>(data.substitute_length + sizeof(wchar_t));
    data.printed_length = static_cast<WORD>(printed.size() * sizeof(wchar_t));
    std::memcpy(data.names, substitute.c_str(), data.substitute_length);
    std::memcpy(data.names + substitute.size() + 1, printed.c_str(), data.printed_length);
    data.data_length =
        static_cast<WORD>(4 * sizeof(WORD) + data.printed_offset + data.printed_length + sizeof(wchar_t));
    DWORD returned = 0;
    const BOOL made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &data, data.data_length + 8u, nullptr,
                                      0, &returned, nullptr);
    const DWORD error = made ? ERROR_SUCCESS : GetLastError();
    CloseHandle(folder);
    if (!made)
        RemoveDirectoryW(link.c_str());
    return error;
}

} // namespace

TEST_CASE("file walk: every file at any depth, Japanese names, with / between the names") {
    TemporaryFolder folder;
    fs::create_directories(folder / fs::path(u8"記事/深い/フォルダ 🎉"));
    fs::create_directories(folder / fs::path(u8"空"));
    write_file(folder / "keywords.csv", "");
    write_file(folder / fs::path(u8"記事/articles_1.txt"), "");
    write_file(folder / fs::path(u8"記事/深い/フォルダ 🎉/下書き✍️.txt"), "");
    const std::vector<std::string> expected{u8(u8"keywords.csv"), u8(u8"記事/articles_1.txt"),
                                            u8(u8"記事/深い/フォルダ 🎉/下書き✍️.txt")};
    std::string top = utf8(folder.path());
    SUBCASE("as given") {}
    SUBCASE("with a separator at the end") {
        top += '\\';
    }
    SUBCASE("with forward slashes") {
        std::replace(top.begin(), top.end(), '\\', '/');
    }

    CHECK(walk(top) == expected);
}

TEST_CASE("file walk: what is not a folder gives nothing") {
    TemporaryFolder folder;
    write_file(folder / "keywords.csv", "");
    std::string path;
    SUBCASE("a file") {
        path = utf8(folder / "keywords.csv");
    }
    SUBCASE("nothing there") {
        path = utf8(folder / "gone");
    }
    SUBCASE("an empty path") {
        path.clear();
    }

    CHECK(walk(path).empty());
}

namespace {

// The names in `folder` in the order the system lists them.
std::vector<std::string> listing_order(const fs::path& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    const HANDLE listing = FindFirstFileExW((folder / "*").c_str(), FindExInfoBasic, &entry,
                                            FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    REQUIRE(listing != INVALID_HANDLE_VALUE);
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(utf8(fs::path(name)));
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return names;
}

} // namespace

// A folder whose listing fails is left out and the walk goes on with the others. Wine run as root
// enforces no access list, so here the folder cannot be listed because it is gone when the walk
// reaches it: the first file found removes a folder that is queued, the one the walk, which takes
// the last folder listed first, is likely to reach next.
TEST_CASE("file walk: a folder that cannot be listed is left out without a word") {
    TemporaryFolder folder;
    for (const char* name : {"one", "two", "three"}) {
        fs::create_directory(folder / name);
        write_file(folder / name / "article.txt", "");
    }
    const std::vector<std::string> order = listing_order(folder.path());
    std::string removed;
    const std::vector<std::string> files = walk(utf8(folder.path()), [&](std::string_view file) {
        if (!removed.empty())
            return;
        const std::string first(file.substr(0, file.find('/')));
        for (const std::string& name : order)
            if (name != first)
                removed = name;
        fs::remove_all(folder / removed);
    });

    REQUIRE(files.size() == 2);
    for (const std::string& file : files)
        CHECK_FALSE(file.starts_with(removed + "/"));
}

TEST_CASE("file walk: a junction or directory link is not entered, so a loop cannot hold it") {
    TemporaryFolder folder;
    fs::path top = folder.path();
    fs::create_directory(top / "real");
    write_file(top / "real" / "file.txt", "inside\r\n");
    const DWORD made = make_junction(top / "shortcut", top / "real");
    if (made == ERROR_SUCCESS) {
        REQUIRE(make_junction(top / "real" / "back", top) == ERROR_SUCCESS);
    } else {
        // Wine makes no junctions; tests/windows/run made the same links as Unix ones, which Wine
        // shows as reparse points.
        MESSAGE("no junction here (error " << made << "): the links tests/windows/run made");
        REQUIRE(made == ERROR_NOT_SUPPORTED);
        top = environment_variable(L"TANDREL_LINKED_FOLDERS");
        REQUIRE_MESSAGE(!top.empty(), "TANDREL_LINKED_FOLDERS names no folder");
    }
    for (const fs::path& link : {top / "shortcut", top / "real" / "back"}) {
        const DWORD attributes = attributes_of(link);
        REQUIRE(attributes != INVALID_FILE_ATTRIBUTES);
        REQUIRE((attributes & FILE_ATTRIBUTE_REPARSE_POINT));
        REQUIRE((attributes & FILE_ATTRIBUTE_DIRECTORY));
    }
    REQUIRE(fs::exists(top / "shortcut" / "file.txt")); // the link leads somewhere

    CHECK(walk(utf8(top)) == std::vector<std::string>{"real/file.txt"});
}
