#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// Writes `bytes` to `path`, replacing it, and returns the path; aborts the test run when it cannot.
QString write_bytes(const QString& path, const QByteArray& bytes);
// The file's bytes; empty when it cannot be read.
QByteArray read_bytes(const QString& path);
// Lines of a text file; empty when it does not exist.
QStringList file_lines(const QString& path);
// The image encoded in `format` ("PNG", "JPG"...), as a file of that kind holds it.
QByteArray encoded_image(const QImage& image, const char* format, int quality = -1);
