#pragma once

#include "core/log_sink.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

class QImage;
class SettingsStore;

// The colours of a title: the text fully opaque, the banner with the alpha it is drawn with.
struct TitleStyle {
    QColor text;
    QColor banner;
};

struct TitleStyleResult {
    std::optional<TitleStyle> style;
    QString error; // why a colour was refused, when style is empty
};

// The text and banner colours as "#rrggbb" texts; the banner's alpha is 120 when `transparent`,
// else 255.
TitleStyleResult title_style(const QString& text_colour, const QString& banner_colour, bool transparent);
// The same from TEXT_COLOR, BG_COLOR and BG_TRANSPARENT ("#ffffff", "#000000" and false when absent).
TitleStyleResult title_style(const SettingsStore& settings);

// Draws the title across `image` in memory: one or two centred lines on a banner, composited
// source-over. The image is taken to RGB32 or ARGB32 first. Nothing when it was drawn; otherwise
// why not, and the image is as it was. Call it on the drawing thread (drawing_thread.h).
std::optional<QString> draw_title_in_memory(QImage& image, const QString& title, const TitleStyle& style,
                                            const QStringList& font_candidates);

// Draws the title across the image file on a banner, in TEXT_COLOR over BG_COLOR (alpha 120 when
// BG_TRANSPARENT, else 255), and rewrites the file atomically, without an alpha channel, in the
// format its extension names. True when the file was rewritten; on any failure it is logged, the
// file is left as it was, and the result is false. Draws on the imaging thread (drawing_thread.h)
// and waits for it.
bool draw_title_on_image(const SettingsStore& settings, const LogFn& log, const QString& image_path,
                         const QString& title);

// The same with another list of font files to try (see title_font_candidates()).
bool draw_title_on_image(const SettingsStore& settings, const LogFn& log, const QString& image_path,
                         const QString& title, const QStringList& font_candidates);
