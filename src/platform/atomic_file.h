#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Replaces the file's content through a temporary file in the same folder and a rename,
// so a reader, or a process killed part-way, sees the old content or the new, never a mix.
// Returns the operating system's error text on failure.
std::optional<QString> write_file_atomically(const QString& path, const QByteArray& content);

} // namespace platform
