#pragma once

#include <QFont>
#include <QString>

#include <optional>

class QPushButton;
class QWidget;

// A dialog's full-width buttons: the one that starts its run, and the plain ones (save, stop).
// Focused, each is pressed by Space or Enter.

struct ButtonLook {
    QString background;        // a plain button without one keeps the style's own look
    bool padded = true;        // 4 pixels between the text and the edge
    std::optional<QFont> font; // the dialog's font when not given
};

// White text on the look's background, grey while disabled; at least `lines` text lines high
// and `margin` pixels more.
QPushButton* make_run_button(const QString& text, const ButtonLook& look, QWidget* parent, int lines = 2,
                             int margin = 12);

// The look's background behind the style's text.
QPushButton* make_plain_button(const QString& text, const ButtonLook& look, QWidget* parent);
