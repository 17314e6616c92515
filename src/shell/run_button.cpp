/*
 * Builds push buttons from a ButtonLook: make_button sets the font and keyboard behaviour the two
 * kinds share, then each public function adds its own style sheet.
 */
#include "run_button.h"

#include <QFontMetrics>
#include <QPushButton>

namespace {

QString padding(const ButtonLook& look) {
    return look.padded ? QStringLiteral(" padding: 4px;") : QString();
}

QPushButton* make_button(const QString& text, const ButtonLook& look, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // Enter presses the focused button, as Space does; outside a QDialog Qt leaves that off.
    button->setAutoDefault(true);
    if (look.font)
        button->setFont(*look.font);
    return button;
}

} // namespace

QPushButton* make_run_button(const QString& text, const ButtonLook& look, QWidget* parent, int lines,
                             int margin) {
    QPushButton* button = make_button(text, look, parent);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white;%2 }"
                                         "QPushButton:disabled { color: #a3a3a3; }")
                              .arg(look.background, padding(look)));
    // Measured with the button's own font, so make_button must have set it already. Two lines of
    // 15 pixels and a margin of 12 give 42.
    button->setMinimumHeight(lines * QFontMetrics(button->font()).lineSpacing() + margin);
    return button;
}

QPushButton* make_plain_button(const QString& text, const ButtonLook& look, QWidget* parent) {
    QPushButton* button = make_button(text, look, parent);
    // Without a background no style sheet is set at all, so `padded` has no effect on such a
    // button.
    if (!look.background.isEmpty())
        button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1;%2 }").arg(look.background, padding(look)));
    return button;
}
