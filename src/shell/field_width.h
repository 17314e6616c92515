#pragma once

class QFontMetrics;
class QLineEdit;
class QWidget;

// Field widths counted in characters. Two measures are in use: the style's own (the digits a field
// holds, frame included) and a character count of the font's average width.

// The width `digits` zeros take in `metrics`' font, with the 4 pixels a line edit keeps beside
// its text.
int digits_text_width(const QFontMetrics& metrics, int digits);

// Fixes the entry's width to hold `digits` zeros, frame included.
void set_width_in_digits(QLineEdit* entry, int digits);

// Fixes the widget's width to `chars` average characters of its font plus 12 pixels, and `extra`
// pixels more (a list's arrow).
void set_width_in_average_chars(QWidget* widget, int chars, int extra = 0);
