#include "picture_file.h"

#include <QImageReader>

#include <mutex>

namespace {

// Qt's limit is one for the whole process. It is raised once, before the first read that needs
// it; every read of a picture goes through here, so none runs while it changes.
void allow_large_pictures() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QImageReader::allocationLimit() < max_decoded_picture_mebibytes)
            QImageReader::setAllocationLimit(int(max_decoded_picture_mebibytes));
    });
}

} // namespace

PictureRead read_picture(const QString& path) {
    allow_large_pictures();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);

    // The header tells the size; a picture too large to decode is refused in words of our own
    // instead of Qt's warning on the console and a bare "Unable to read image data".
    const QSize size = reader.size();
    if (size.isValid()) {
        const QImage::Format format = reader.imageFormat();
        const qint64 bits_per_pixel =
            format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
        const qint64 mebibytes =
            (qint64(size.width()) * size.height() * bits_per_pixel / 8 + (1 << 20) - 1) >> 20;
        if (mebibytes > max_decoded_picture_mebibytes)
            return {{},
                    QStringLiteral("the picture is %1 x %2 pixels: decoded it would take %3 MiB, more than "
                                   "the %4 MiB allowed")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(mebibytes)
                        .arg(max_decoded_picture_mebibytes)};
    }
    QImage image = reader.read();
    if (image.isNull())
        return {{}, reader.errorString()};
    return {std::move(image), {}};
}
