#pragma once

#include <QAbstractSpinBox>
#include <QString>

#include <optional>

// A spin box that keeps its text as typed: a stored value outside the range shows as stored and
// nothing is clamped or corrected when the field loses focus. Only the arrows (and the arrow
// keys) keep to the range.
class TextSpinBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    TextSpinBox(int minimum, int maximum, QWidget* parent = nullptr);

    QString text_value() const;
    void set_text_value(const QString& text);
    // Width of the text part in characters; 0 leaves it to the style.
    void set_width_in_chars(int chars);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& position) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    // The text's value when it is a whole number (any decimal digits); nothing otherwise.
    std::optional<int> current_number() const;

    int m_minimum;
    int m_maximum;
    int m_width_in_chars = 0;
};
