#pragma once

#include <QString>

#include <optional>

// A month, day, hour or minute as typed: a whole number (decimal digits with an optional sign,
// surrounding white space allowed) written in decimal with at least two digits; nothing when the
// text is not a whole number. No range is checked.
std::optional<QString> two_digit_number(const QString& text);

// The post date "{year}-{MM}-{DD}T{hh}:{mm}:00". The year is taken exactly as typed; nothing when
// the month, day, hour or minute is not a whole number.
std::optional<QString> format_post_date(const QString& year, const QString& month, const QString& day,
                                        const QString& hour, const QString& minute);
