#include "post_date.h"

#include "core/text_rules.h"

std::optional<QString> two_digit_number(const QString& text) {
    QStringView number = QStringView(text).trimmed();
    bool negative = false;
    if (number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1Char('-'))) {
        negative = number.front() == QLatin1Char('-');
        number = number.mid(1);
    }
    if (!is_decimal_digits(number))
        return std::nullopt;
    const QString digits = decimal_value(number);
    if (negative && digits != QStringLiteral("0"))
        return QLatin1Char('-') + digits;
    return digits.size() < 2 ? QLatin1Char('0') + digits : digits;
}

std::optional<QString> format_post_date(const QString& year, const QString& month, const QString& day,
                                        const QString& hour, const QString& minute) {
    const auto mm = two_digit_number(month);
    const auto dd = two_digit_number(day);
    const auto hh = two_digit_number(hour);
    const auto mi = two_digit_number(minute);
    if (!mm || !dd || !hh || !mi)
        return std::nullopt;
    return QStringLiteral("%1-%2-%3T%4:%5:00").arg(year, *mm, *dd, *hh, *mi);
}
