#pragma once

#include <QString>

#include <optional>

// Where a post's featured image comes from: the site's media item named by DEFAULT_THUMBNAIL, a
// file the user chose, or a picture SwarmUI generates.
enum class ImageMode { default_image, chosen_file, generated };

// The mode a stored image mode names ("default", "select" or "ai"); nothing for any other text (a
// settings file edited by hand), and a run with none posts without a featured image.
std::optional<ImageMode> image_mode_from_text(const QString& text);
