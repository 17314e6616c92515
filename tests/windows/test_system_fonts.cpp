#include "platform/system_fonts.h"

#include <doctest/doctest.h>

// On Windows the program registers the font files it names, so nothing is looked up by name.
TEST_CASE("system fonts: no family is looked up for a font file") {
    const char* file = nullptr;
    SUBCASE("Microsoft JhengHei") {
        file = "C:\\Windows\\Fonts\\msjh.ttc";
    }
    SUBCASE("MS Gothic") {
        file = "C:\\Windows\\Fonts\\msgothic.ttc";
    }
    SUBCASE("Arial") {
        file = "C:\\Windows\\Fonts\\arial.ttf";
    }
    SUBCASE("no file") {
        file = "";
    }

    CHECK_FALSE(platform::installed_font_family(file).has_value());
}
