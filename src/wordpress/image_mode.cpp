/*
 * Maps stored words to image modes by exact, case-sensitive comparison, so "Select" gives nothing,
 * as an empty text does.
 */
#include "image_mode.h"

std::optional<ImageMode> image_mode_from_text(const QString& text) {
    if (text == QLatin1StringView("default"))
        return ImageMode::default_image;
    if (text == QLatin1StringView("select"))
        return ImageMode::chosen_file;
    if (text == QLatin1StringView("ai"))
        return ImageMode::generated;
    return std::nullopt;
}
