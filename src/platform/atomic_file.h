#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

struct FileWriteError {
    QString text;               // the operating system's description
    bool access_denied = false; // the write was refused for lack of permission
};

// Replaces the file's content through a temporary file in the same folder and a rename,
// so a reader, or a process killed part-way, sees the old content or the new, never a mix.
// A link is followed: the file it points to is replaced. A read-only file is not replaced.
std::optional<FileWriteError> replace_file(const QString& path, const QByteArray& content);

// The same, with the operating system's error text alone.
std::optional<QString> write_file_atomically(const QString& path, const QByteArray& content);

} // namespace platform
