/*
 * Turns typed date parts into the ISO text a post is sent with. typed() puts month, day, hour and
 * minute through two_digit_number() and stops at the first that is no number, leaving a failure
 * that makes text() empty and local_date_time() give nothing; at() and at_utc() take the same
 * path. Ranges are checked only in local_date_time(), where Qt parses the text.
 */
#include "post_date.h"

#include "core/text_rules.h"

namespace {

QString iso_text(const QString& year, const QString& month, const QString& day, const QString& hour,
                 const QString& minute) {
    return QStringLiteral("%1-%2-%3T%4:%5:00").arg(year, month, day, hour, minute);
}

} // namespace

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
    // The minus sign is put back only for a value other than zero, so "-0" comes out as "00"; "7"
    // becomes "07".
    if (negative && digits != QStringLiteral("0"))
        return QLatin1Char('-') + digits;
    return digits.size() < 2 ? QLatin1Char('0') + digits : digits;
}

// The empty month already fails as a number, so a default date carries a failure from the start.
PostDate::PostDate() : PostDate(typed({}, {}, {}, {}, {})) {}

PostDate PostDate::typed(const QString& year, const QString& month, const QString& day, const QString& hour,
                         const QString& minute) {
    PostDate date(year);
    const std::pair<const char*, const QString*> parts[] = {
        {"month", &month}, {"day", &day}, {"hour", &hour}, {"minute", &minute}};
    // In the same order as parts, since the loop pairs the two by index.
    QString* const fields[] = {&date.m_month, &date.m_day, &date.m_hour, &date.m_minute};
    for (std::size_t k = 0; k < std::size(parts); ++k) {
        const auto& [name, text] = parts[k];
        const std::optional<QString> number = two_digit_number(*text);
        if (!number) {
            date.m_failure =
                QStringLiteral("the %1 \"%2\" is not a whole number").arg(QLatin1StringView(name), *text);
            return date;
        }
        *fields[k] = *number;
    }
    return date;
}

PostDate PostDate::at(const QDateTime& when) {
    return typed(QString::number(when.date().year()), QString::number(when.date().month()),
                 QString::number(when.date().day()), QString::number(when.time().hour()),
                 QString::number(when.time().minute()));
}

PostDate PostDate::at_utc(const QDateTime& when) {
    // Converted before the parts are taken: the stored hour is already in UTC, and the flag only
    // tells how to send it.
    PostDate date = at(when.toUTC());
    date.m_in_utc = true;
    return date;
}

QString PostDate::text() const {
    return is_date() ? iso_text(m_year, m_month, m_day, m_hour, m_minute) : QString();
}

std::optional<QDateTime> PostDate::local_date_time() const {
    if (!is_date())
        return std::nullopt;
    // The year is the one part stored as typed, so its white space is dropped here, before
    // parsing.
    const QString text = iso_text(trim_text(m_year), m_month, m_day, m_hour, m_minute);
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    // A time the clocks skip at a change to summer time comes back moved; it was not typed so.
    if (!date.isValid() || date.toString(Qt::ISODate) != text)
        return std::nullopt;
    return date;
}
