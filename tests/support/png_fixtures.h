#pragma once

#include <QByteArray>
#include <QtGlobal>

// PNG files for the limits of picture reading, made without ever holding their pixels.

// A 4 x 4 PNG whose header claims `width` x `height`: a reader sees the size before it finds that
// the data is missing.
QByteArray png_claiming(quint32 width, quint32 height);

// A whole, valid 16-bit RGBA PNG of `width` x `height` fully transparent pixels. Every decoded
// pixel takes 8 bytes, yet the file takes about a thousandth of the decoded size.
QByteArray transparent_rgba64_png(quint32 width, quint32 height);
