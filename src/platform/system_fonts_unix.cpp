#include "system_fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>

namespace platform {

std::optional<std::string> installed_font_family(const std::string& font_file) {
    const auto* file = reinterpret_cast<const FcChar8*>(font_file.c_str());
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
        FcPatternBuild(nullptr, FC_FILE, FcTypeString, file, FC_INDEX, FcTypeInteger, 0, nullptr),
        &FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> wanted(
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr), &FcObjectSetDestroy);
    if (!pattern || !wanted)
        return std::nullopt;
    // The configuration the toolkit loaded at start-up; listing from it reads no font file.
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), wanted.get()), &FcFontSetDestroy);
    if (!fonts || fonts->nfont < 1)
        return std::nullopt;
    // A face may carry its family in several languages: the English name, as font lists show it,
    // else the first.
    const FcPattern* face = fonts->fonts[0];
    FcChar8* first = nullptr;
    for (int i = 0;; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(face, FC_FAMILY, i, &family) != FcResultMatch)
            break;
        if (i == 0)
            first = family;
        FcChar8* language = nullptr;
        if (FcPatternGetString(face, FC_FAMILYLANG, i, &language) == FcResultMatch &&
            std::strcmp(reinterpret_cast<const char*>(language), "en") == 0)
            return std::string(reinterpret_cast<const char*>(family));
    }
    if (!first)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(first));
}

} // namespace platform
