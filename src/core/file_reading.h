#pragma once

#include <QByteArray>
#include <QString>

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

// The whole file in one read, or the operating system's error text.
FileResult<QByteArray> read_file_bytes(const QString& path);

// The whole file as strict UTF-8 text with a leading byte-order mark skipped.
FileResult<QString> read_utf8_file(const QString& path);

// Like read_utf8_file, for a file whose name anybody may have given to something else: only a
// regular file (or a link to one) is opened, since a FIFO or a device could block the reader for
// good or never end, and one larger than `max_bytes` is a failure without being read whole.
inline constexpr qint64 no_size_bound = std::numeric_limits<qint64>::max();
FileResult<QString> read_regular_utf8_file(const QString& path, qint64 max_bytes = no_size_bound);
