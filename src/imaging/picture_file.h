#pragma once

#include <QImage>
#include <QString>

// Decoded pictures may take up to this much memory: a 108-megapixel phone photo takes 432 MiB, past
// Qt's own limit of 256 MiB, while a picture claiming tens of thousands of pixels each way is refused
// before anything is allocated.
inline constexpr qint64 max_decoded_picture_mebibytes = 1024;

struct PictureRead {
    QImage image; // null when the file could not be read
    QString error;
};

// Reads an image file, its format decided by its content (a thumbnail may hold JPEG under its
// ".png" name), allowing up to max_decoded_picture_mebibytes for the decoded pixels. Safe from any
// thread.
PictureRead read_picture(const QString& path);
