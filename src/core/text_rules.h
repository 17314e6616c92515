#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Non-empty, and every character a Unicode decimal digit (category Nd), so "007" and
// full-width digits count while signs, blanks and superscripts do not.
bool is_decimal_digits(QStringView text);

// The number a digit text stands for, written in ASCII digits without leading zeros ("0" for
// zero). IDs stay text from end to end, so no table can hold an ID too long to count on.
// `digits` must satisfy is_decimal_digits.
QString decimal_value(QStringView digits);

// Numeric comparison of two digit texts of any length: negative, zero or positive.
int compare_decimal(QStringView a, QStringView b);

// The digit text plus one, in ASCII digits without leading zeros.
QString decimal_successor(QStringView digits);

// Leading and trailing Unicode white space removed, line breaks and U+3000 included.
QString trim_text(QStringView text);

inline constexpr QByteArrayView utf8_bom("\xEF\xBB\xBF");

// The bytes without a leading UTF-8 byte-order mark.
QByteArrayView without_bom(QByteArrayView bytes);

// Strict UTF-8: any invalid or truncated sequence gives nothing instead of replacement
// characters. A byte-order mark is kept as U+FEFF; callers that skip it use without_bom.
std::optional<QString> decode_utf8_strict(QByteArrayView bytes);
