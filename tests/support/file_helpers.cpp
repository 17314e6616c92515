/*
 * Reads and writes whole files in one call and encodes images in memory; a reader that cannot open
 * its file returns an empty result, while the writer ends the process.
 */
#include "file_helpers.h"

#include <QBuffer>
#include <QFile>

QString write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A write that takes fewer bytes than given is as fatal as a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList file_lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Blank lines are dropped: "a\n\nb\n" gives two entries.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray encoded_image(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}
