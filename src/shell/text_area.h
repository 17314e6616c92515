#pragma once

#include <QString>

class QFrame;
class QPlainTextEdit;
class QWidget;

// A dialog's multi-line text area, and how text goes in and out of it.

struct ScrolledText {
    QFrame* frame;
    QPlainTextEdit* text;
};
// A multi-line field `lines` high and 80 characters wide, wrapped at any character, with its
// vertical scroll bar at the right. Tab moves on to the next field.
ScrolledText create_scrolled_text(QWidget* parent, int lines);

// The longest block a multi-line field lays out. Qt lays a paragraph out whole, again at each
// resize, and some characters cost far more than letters (an emoji with a skin tone or a flag costs
// a picture decode per glyph): one stored paragraph of 50,000 of them held a dialog for half a
// minute. Only the blocks in view are laid out, so a block of this many characters keeps each
// layout short.
inline constexpr int field_block_length = 1000;

// Puts `text` into a multi-line field, a paragraph longer than field_block_length shown as several
// blocks cut between characters as they are seen; the blocks after a cut are marked so that
// field_text() gives the paragraph back whole. Undo is off while the field holds such cuts: a
// cut taken away and brought back by undo would come back as a real line break.
void set_field_text(QPlainTextEdit* field, const QString& text);
// The field's text as toPlainText() gives it, with the cuts of set_field_text() joined again.
QString field_text(const QPlainTextEdit* field);
