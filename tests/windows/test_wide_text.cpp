/*
 * Checks the conversions between UTF-8 and UTF-16 both ways, and the text given for a system error
 * code.
 */
#include "platform/wide_text_win.h"

#include "support.h"

#include <doctest/doctest.h>

using namespace wintest;

TEST_CASE("wide text: UTF-8 to UTF-16 and back, surrogate pairs included") {
    const std::string text = u8(u8"記事 🎉 ✍️ é");
    const std::wstring wide = L"\u8a18\u4e8b \U0001F389 \u270d\ufe0f \u00e9";

    CHECK(platform::widen(text) == wide);
    CHECK(platform::narrow(wide) == text);
    CHECK(platform::widen("").empty());
    CHECK(platform::narrow(L"").empty());
}

TEST_CASE("wide text: the system's description of an error, without its line end") {
    const std::string known = platform::system_error_text(ERROR_ACCESS_DENIED);
    CHECK_FALSE(known.empty());
    CHECK(known.find_first_of("\r\n") == std::string::npos);
    CHECK(known != "error 5");

    // A code the system has no description for falls back to its number in decimal: 0x2000ABCD is
    // 536914893.
    CHECK(platform::system_error_text(0x2000ABCD) == "error 536914893");
}
