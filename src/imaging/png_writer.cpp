/*
 * Builds a PNG file in memory. The pixels become one buffer of filtered rows, which is compressed
 * whole into a single zlib stream and then cut into IDAT chunks; header and metadata go in front,
 * IEND behind. A failed step gives an empty array that encode_opaque_png passes on, and a
 * std::bad_alloc caught there ends the same way. A colour profile that cannot be compressed is
 * merely left out.
 */
#include "png_writer.h"

#include <QColorSpace>
#include <QImage>

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int compression_level = 6;
// Decoders read IDAT chunks of any size; splitting keeps each one modest.
constexpr qsizetype idat_chunk_bytes = 1 << 20;
// Also the distance from a byte to its left neighbour in the filters, and the number of zero bytes
// in front of each row buffer.
constexpr int bytes_per_pixel = 3;

using Bytes = std::vector<std::uint8_t>;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// Most significant byte first, as PNG stores integers: 300 goes out as 00 00 01 2C.
void put_u32(QByteArray& out, std::uint32_t value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// `type` is four letters and the literal's closing null, hence the 5. The length field counts the
// data alone, while the checksum covers type and data: IEND has length 0 and a checksum over 4
// bytes.
void put_chunk(QByteArray& out, const char (&type)[5], const char* data, qsizetype size) {
    put_u32(out, std::uint32_t(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    // Taken only after both appends, since either may move the buffer; `start` is an offset for
    // the same reason.
    const auto* covered = reinterpret_cast<const std::uint8_t*>(out.constData() + start);
    put_u32(out, libdeflate_crc32(0, covered, std::size_t(size + 4)));
}

void put_chunk(QByteArray& out, const char (&type)[5], const QByteArray& data) {
    put_chunk(out, type, data.constData(), data.size());
}

// A zlib stream of `data`; empty when memory runs out.
QByteArray zlib_compress(const std::uint8_t* data, std::size_t size) {
    const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(compression_level));
    if (!compressor)
        return {};
    // Sized for the worst case, so the stream fits whatever the data; truncate cuts it to the real
    // length afterwards.
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(compressor.get(), size)), Qt::Uninitialized);
    if (out.isNull())
        return {};
    const std::size_t written =
        libdeflate_zlib_compress(compressor.get(), data, size, out.data(), std::size_t(out.size()));
    if (written == 0)
        return {};
    out.truncate(qsizetype(written));
    return out;
}

// libpng's measure of a filtered row: the bytes taken as signed, summed by absolute value.
unsigned long row_cost(const std::uint8_t* row, std::size_t size) {
    unsigned long sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // 255 stands for -1 and costs 1, while 128 costs 128, so small differences in either
        // direction are cheap.
        const int value = row[i];
        sum += unsigned(value < 128 ? value : 256 - value);
    }
    return sum;
}

// The five PNG filters of one row. `current` and `above` are the raw rows, each preceded by
// bytes_per_pixel zeros, so the pixel left of the first one reads as 0, as the format says.
void filter_row(const std::uint8_t* current, const std::uint8_t* above, std::size_t size,
                std::array<std::uint8_t*, 5> out) {
    // For the first pixel the index is negative and lands in the zero prefix. Differences wrap
    // modulo 256: 5 - 10 is stored as 251, and a decoder gets 5 back from 251 + 10.
    for (std::size_t i = 0; i < size; ++i)
        out[1][i] = std::uint8_t(current[i] - current[i - bytes_per_pixel]);
    for (std::size_t i = 0; i < size; ++i)
        out[2][i] = std::uint8_t(current[i] - above[i]);
    // The sum is formed as int, so it can reach 510 without losing its top bit before it is
    // halved.
    for (std::size_t i = 0; i < size; ++i)
        out[3][i] = std::uint8_t(current[i] - ((current[i - bytes_per_pixel] + above[i]) >> 1));
    // The Paeth filter estimates left + up - corner and predicts with the neighbour nearest to it,
    // ties going to left, then up. With left 10, up 20 and corner 12 the estimate is 18, the
    // distances are 8, 2 and 6, and up is taken. A decoder breaks ties in this order too, so
    // changing it would corrupt pixels.
    for (std::size_t i = 0; i < size; ++i) {
        const int left = current[i - bytes_per_pixel];
        const int up = above[i];
        const int corner = above[i - bytes_per_pixel];
        const int to_left = std::abs(up - corner);
        const int to_up = std::abs(left - corner);
        const int to_corner = std::abs(left + up - 2 * corner);
        const int predicted = to_left <= to_up && to_left <= to_corner ? left
                              : to_up <= to_corner                     ? up
                                                                       : corner;
        out[4][i] = std::uint8_t(current[i] - predicted);
    }
}

// Every row, filter byte first, as the IDAT stream carries it.
Bytes filtered_rows(const QImage& image) {
    const std::size_t width = std::size_t(image.width());
    const std::size_t row_size = width * bytes_per_pixel;
    // One extra byte per row holds the filter number: a 2 x 2 image takes 2 * (6 + 1) = 14 bytes.
    Bytes out((row_size + 1) * std::size_t(image.height()));
    Bytes current(row_size + bytes_per_pixel, 0);
    // Still all zeros for the first row, which has no row above it; the format wants it filtered
    // that way.
    Bytes above(row_size + bytes_per_pixel, 0);
    Bytes candidates(4 * row_size);
    // Slot 0 means no filter and points at the raw row itself. It is set again for each row,
    // because the swap below changes which buffer holds that row.
    std::array<std::uint8_t*, 5> rows = {nullptr, candidates.data(), candidates.data() + row_size,
                                         candidates.data() + 2 * row_size, candidates.data() + 3 * row_size};
    std::uint8_t* target = out.data();
    for (int y = 0; y < image.height(); ++y) {
        // Reading the row as QRgb needs a 32-bit format, which encode_opaque_png ensures before it
        // calls this.
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* raw = current.data() + bytes_per_pixel;
        for (std::size_t x = 0; x < width; ++x) {
            raw[3 * x] = std::uint8_t(qRed(pixels[x]));
            raw[3 * x + 1] = std::uint8_t(qGreen(pixels[x]));
            raw[3 * x + 2] = std::uint8_t(qBlue(pixels[x]));
        }
        rows[0] = raw;
        filter_row(raw, above.data() + bytes_per_pixel, row_size, rows);
        std::size_t best = 0;
        unsigned long best_cost = row_cost(rows[0], row_size);
        for (std::size_t filter = 1; filter < rows.size(); ++filter) {
            const unsigned long cost = row_cost(rows[filter], row_size);
            // Strictly less, so a tie keeps the lower filter number: a wholly black first row
            // costs 0 under all five and stays unfiltered.
            if (cost < best_cost) {
                best_cost = cost;
                best = filter;
            }
        }
        *target++ = std::uint8_t(best);
        target = std::copy_n(rows[best], row_size, target);
        // The row just read becomes the one above. The other buffer is overwritten in full next
        // time, except for its zero prefix, which nothing writes to.
        std::swap(current, above);
    }
    return out;
}

bool is_latin1_keyword(const QString& key) {
    // PNG limits a keyword to 79 bytes of printable Latin-1, so control characters and the
    // no-break space (160) are out. A text under any other key is skipped.
    return !key.isEmpty() && key.size() <= 79 && std::all_of(key.cbegin(), key.cend(), [](QChar c) {
        return (c.unicode() >= 32 && c.unicode() <= 126) || (c.unicode() >= 161 && c.unicode() <= 255);
    });
}

bool is_latin1(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 255 && c != u'\0'; });
}

void put_metadata(QByteArray& out, const QImage& image) {
    if (image.colorSpace().isValid()) {
        const QByteArray profile = image.colorSpace().iccProfile();
        if (!profile.isEmpty()) {
            const QByteArray compressed = zlib_compress(
                reinterpret_cast<const std::uint8_t*>(profile.constData()), std::size_t(profile.size()));
            // The profile name, the null that ends it, compression method 0, then the zlib stream.
            if (!compressed.isEmpty())
                put_chunk(out, "iCCP", QByteArrayLiteral("ICC profile") + '\0' + '\0' + compressed);
        }
    }
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        QByteArray resolution;
        put_u32(resolution, std::uint32_t(image.dotsPerMeterX()));
        put_u32(resolution, std::uint32_t(image.dotsPerMeterY()));
        resolution.append('\1'); // metres
        put_chunk(out, "pHYs", resolution);
    }
    for (const QString& key : image.textKeys()) {
        if (!is_latin1_keyword(key))
            continue;
        const QString text = image.text(key);
        // tEXt can carry Latin-1 only; a text with Japanese in it goes out as UTF-8 in an iTXt
        // chunk.
        if (is_latin1(text)) {
            put_chunk(out, "tEXt", key.toLatin1() + '\0' + text.toLatin1());
        } else {
            // Keyword, no compression, method 0, no language tag, no translated keyword.
            const QByteArray head = key.toLatin1() + QByteArray(5, '\0');
            put_chunk(out, "iTXt", head + text.toUtf8());
        }
    }
}

} // namespace

QByteArray encode_opaque_png(const QImage& source) {
    if (source.isNull())
        return {};
    try {
        // RGB32 and ARGB32 are read as they are: the colour of each pixel, its alpha left out.
        const QImage image =
            source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                ? source
                : source.convertToFormat(QImage::Format_RGB32);
        if (image.isNull())
            return {};
        const Bytes rows = filtered_rows(image);
        const QByteArray stream = zlib_compress(rows.data(), rows.size());
        if (stream.isEmpty())
            return {};

        QByteArray out;
        // The extra 4096 bytes are room for the header, metadata and chunk framing; larger
        // metadata just makes the array grow.
        out.reserve(stream.size() + 4096);
        out.append("\x89PNG\r\n\x1a\n", 8);
        QByteArray header;
        put_u32(header, std::uint32_t(image.width()));
        put_u32(header, std::uint32_t(image.height()));
        // The length is passed because the literal holds null bytes, which would otherwise end it
        // early.
        header.append("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, adaptive filters, no interlace
        put_chunk(out, "IHDR", header);
        // Must stay between IHDR and the first IDAT: the format requires iCCP and pHYs there.
        put_metadata(out, image);
        // The cuts fall anywhere in the stream, since decoders join the pieces: 2.5 MiB gives two
        // full chunks and one of half a MiB.
        for (qsizetype at = 0; at < stream.size(); at += idat_chunk_bytes)
            put_chunk(out, "IDAT", stream.constData() + at, std::min(idat_chunk_bytes, stream.size() - at));
        put_chunk(out, "IEND", nullptr, 0);
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}
