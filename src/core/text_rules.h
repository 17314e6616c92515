#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <limits>
#include <optional>
#include <utility>

// The outcome of an operation on a workspace file: its value, or why it failed in the words
// of the system (the operating system's error text, or what was wrong with the content).
template <typename T> struct FileResult {
    T value{};
    std::optional<QString> error;

    bool ok() const { return !error.has_value(); }
    static FileResult failure(QString why) { return FileResult{T{}, std::move(why)}; }
};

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

// The whole file in one read, or the operating system's error text.
FileResult<QByteArray> read_file_bytes(const QString& path);

// The whole file as strict UTF-8 text with a leading byte-order mark skipped.
FileResult<QString> read_utf8_file(const QString& path);

// Like read_utf8_file, for a file whose name anybody may have given to something else: only a
// regular file (or a link to one) is opened, since a FIFO or a device could block the reader for
// good or never end, and one larger than `max_bytes` is a failure without being read whole.
inline constexpr qint64 no_size_bound = std::numeric_limits<qint64>::max();
FileResult<QString> read_regular_utf8_file(const QString& path, qint64 max_bytes = no_size_bound);
