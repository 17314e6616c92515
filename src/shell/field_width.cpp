/*
 * Turns character counts into fixed pixel widths, either from a row of zeros plus the style's
 * frame or from the font's average character width.
 */
#include "field_width.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QString>
#include <QStyle>
#include <QStyleOptionFrame>

int digits_text_width(const QFontMetrics& metrics, int digits) {
    return metrics.horizontalAdvance(QString(digits, u'0')) + 4;
}

void set_width_in_digits(QLineEdit* entry, int digits) {
    const int text_width = digits_text_width(entry->fontMetrics(), digits);
    QStyleOptionFrame option;
    option.initFrom(entry);
    // initFrom does not fill in the frame width that the style adds.
    option.lineWidth = entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, entry);
    const QSize size = entry->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                        QSize(text_width, entry->sizeHint().height()), entry);
    entry->setFixedWidth(size.width());
}

void set_width_in_average_chars(QWidget* widget, int chars, int extra) {
    // At an average width of 7, 10 chars and an extra of 20 give 70 + 12 + 20 = 102.
    widget->setFixedWidth(QFontMetrics(widget->font()).averageCharWidth() * chars + 12 + extra);
}
