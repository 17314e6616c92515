#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A month, day, hour or minute as typed: a whole number (decimal digits with an optional sign,
// surrounding white space allowed) written in decimal with at least two digits; nothing when the
// text is not a whole number. No range is checked.
std::optional<QString> two_digit_number(const QString& text);

// The date a post is created with, decided when the choices are made: the year exactly as typed
// and the month, day, hour and minute each a whole number (two_digit_number), no range checked;
// or, when one of those is not a whole number, why it is no date. A run that gets no date says so
// where it would send it.
class PostDate {
public:
    // Nothing typed: no date.
    PostDate();
    static PostDate typed(const QString& year, const QString& month, const QString& day, const QString& hour,
                          const QString& minute);
    // The date and time of `when` as it stands, sent as the post's local date.
    static PostDate at(const QDateTime& when);
    // `when` in UTC, sent as the post's date_gmt: across a change of the clocks, local times
    // without an offset would name the repeated hour twice.
    static PostDate at_utc(const QDateTime& when);

    bool is_date() const { return m_failure.isEmpty(); }
    // "{year}-{MM}-{DD}T{hh}:{mm}:00"; empty when it is no date.
    QString text() const;
    // Why it is no date ("the minute \"xx\" is not a whole number"); empty for a date.
    const QString& failure() const { return m_failure; }
    // Sent as date_gmt rather than date.
    bool in_utc() const { return m_in_utc; }
    // The date read as a local date and time, with white space around the year dropped; nothing
    // when it is no date, not a real one (13 as a month, a two-digit year), or a local time the
    // clocks skip at a change to summer time.
    std::optional<QDateTime> local_date_time() const;

private:
    explicit PostDate(const QString& year) : m_year(year) {}

    QString m_year;
    QString m_month;
    QString m_day;
    QString m_hour;
    QString m_minute;
    QString m_failure;
    bool m_in_utc = false;
};
