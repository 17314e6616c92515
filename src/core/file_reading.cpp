/*
 * Reads whole files into memory, as raw bytes or as strict UTF-8 text. Both text readers end in
 * utf8_text, which passes a read error on unchanged and otherwise gives the full text or a
 * failure, never part of it.
 */
#include "file_reading.h"

#include "text_rules.h"

#include <QFile>
#include <QFileInfo>

FileResult<QByteArray> read_file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileResult<QByteArray>::failure(file.errorString());
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so the bytes count only after this check.
    if (file.error() != QFileDevice::NoError)
        return FileResult<QByteArray>::failure(file.errorString());
    return {std::move(bytes), std::nullopt};
}

namespace {

FileResult<QString> utf8_text(const FileResult<QByteArray>& bytes) {
    if (!bytes.ok())
        return FileResult<QString>::failure(*bytes.error);
    std::optional<QString> text = decode_utf8_strict(without_bom(bytes.value));
    if (!text)
        return FileResult<QString>::failure(QStringLiteral("the file is not valid UTF-8 text"));
    return {std::move(*text), std::nullopt};
}

} // namespace

FileResult<QString> read_utf8_file(const QString& path) {
    return utf8_text(read_file_bytes(path));
}

FileResult<QString> read_regular_utf8_file(const QString& path, qint64 max_bytes) {
    using Result = FileResult<QString>;
    const QFileInfo info(path);
    // A missing path goes on to open(), which supplies the system's own error text.
    if (info.exists() && !info.isFile())
        return Result::failure(QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::failure(file.errorString());
    // One byte more than allowed tells a file that grew past the bound since it was looked at.
    QByteArray bytes = max_bytes < no_size_bound ? file.read(max_bytes + 1) : file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Result::failure(file.errorString());
    // With a bound of 10, up to 11 bytes are read: 10 pass, 11 fail. no_size_bound takes readAll
    // because adding one to it would overflow.
    if (bytes.size() > max_bytes)
        return Result::failure(QStringLiteral("the file is larger than %1 bytes").arg(max_bytes));
    return utf8_text({std::move(bytes), std::nullopt});
}
