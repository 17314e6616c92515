#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The font of the title overlay.

// The font files tried, in order: the Windows fonts first (the bare "arial.ttf" is looked for in
// the system's font folders), then Noto Sans CJK, which Linux systems carry for Japanese.
const QStringList& title_font_candidates();

// Image height / 12, fraction dropped; at least 1.
int title_font_pixel_size(int image_height);

struct TitleFont {
    QFont font;
    QString file; // the candidate it was loaded from; empty for the built-in default
};

// The first candidate that loads, at `pixel_size` (the first face of a font collection); Qt's
// default font at that size when none does. Glyphs a font lacks come from the system's fallback
// fonts. A file the system already lists is used by its family name; registering a file costs
// tens of milliseconds (a CJK collection about 80) under the toolkit's font lock, so each other
// candidate is looked up and registered at most once per process. Safe from any thread.
TitleFont choose_title_font(const QStringList& candidates, int pixel_size);
