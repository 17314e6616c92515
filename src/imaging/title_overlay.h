#pragma once

#include "core/log_sink.h"

#include <QString>
#include <QStringList>

class SettingsStore;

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
