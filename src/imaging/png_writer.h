#pragma once

#include <QByteArray>

class QImage;

// The image as an opaque PNG: 8-bit RGB, alpha dropped and the colour under it kept, with the
// image's colour space (iCCP), resolution (pHYs) and texts, as Qt's own writer keeps them.
// Compressed with libdeflate at the usual level 6, several times faster than zlib for files of
// about the same size; each row takes the filter with the least sum of absolute differences,
// libpng's choice. Empty when the image is null or memory runs out. Safe from any thread.
QByteArray encode_opaque_png(const QImage& image);
