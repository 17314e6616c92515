/*
 * Implements a number field whose text is the only state: stepping, arrow enabling and reading
 * parse it afresh through current_number, so there is no separate value to keep in sync. The range
 * matters only when stepping. Width in characters, once set, drives both size hints.
 */
#include "text_spin_box.h"

#include "core/text_rules.h"
#include "shell/field_width.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

TextSpinBox::TextSpinBox(int minimum, int maximum, QWidget* parent)
    : QAbstractSpinBox(parent), m_minimum(minimum), m_maximum(maximum) {
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    set_text_value(QString::number(minimum));
}

QString TextSpinBox::text_value() const {
    return lineEdit()->text();
}

void TextSpinBox::set_text_value(const QString& text) {
    lineEdit()->setText(text);
    update();
}

void TextSpinBox::set_width_in_chars(int chars) {
    m_width_in_chars = chars;
    updateGeometry();
}

// Surrounding white space is ignored. More than nine digits count as one above the maximum, so
// toInt sees only what fits an int.
std::optional<int> TextSpinBox::current_number() const {
    const QString text = trim_text(text_value());
    if (!is_decimal_digits(text))
        return std::nullopt;
    const QString digits = decimal_value(text);
    if (digits.size() > 9)
        return m_maximum + 1; // far above the range; stepping brings it back into it
    return digits.toInt();
}

void TextSpinBox::stepBy(int steps) {
    const std::optional<int> number = current_number();
    // A text that is no number steps from the bottom of the range.
    const int value = number ? std::clamp(*number + steps, m_minimum, m_maximum) : m_minimum;
    set_text_value(QString::number(value));
    lineEdit()->selectAll();
}

// Accepting everything keeps Qt from blocking keystrokes or correcting the text.
QValidator::State TextSpinBox::validate(QString&, int&) const {
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TextSpinBox::stepEnabled() const {
    if (isReadOnly())
        return StepNone;
    const std::optional<int> number = current_number();
    // Both arrows stay live because stepping either way replaces such text with the minimum.
    if (!number)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (*number < m_maximum)
        enabled |= StepUpEnabled;
    if (*number > m_minimum)
        enabled |= StepDownEnabled;
    return enabled;
}

QSize TextSpinBox::sizeHint() const {
    const QSize base = QAbstractSpinBox::sizeHint();
    if (m_width_in_chars <= 0)
        return base;
    // The style must be applied first, or the width would be measured with the wrong font.
    ensurePolished();
    const int text_width = digits_text_width(fontMetrics(), m_width_in_chars);
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option,
                                     QSize(text_width, lineEdit()->sizeHint().height()), this);
}

QSize TextSpinBox::minimumSizeHint() const {
    return m_width_in_chars > 0 ? sizeHint() : QAbstractSpinBox::minimumSizeHint();
}
