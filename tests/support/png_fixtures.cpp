#include "support/png_fixtures.h"

#include "support/file_helpers.h"

#include <QImage>

#include <array>

namespace {

quint32 crc32(const QByteArray& bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes)
        crc = table[(crc ^ static_cast<quint8>(c)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void append_big_endian(QByteArray& out, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>(value >> shift));
}

void append_chunk(QByteArray& png, const char* type, const QByteArray& data) {
    append_big_endian(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    png.append(typed);
    append_big_endian(png, crc32(typed));
}

// Deflate's bits go out least significant first; Huffman codes most significant first.
class BitWriter {
public:
    void bits(quint32 value, int count) {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1u);
    }
    void code(quint32 value, int length) {
        for (int i = length - 1; i >= 0; --i)
            bit((value >> i) & 1u);
    }
    QByteArray finish() {
        if (m_count > 0)
            m_out.append(static_cast<char>(m_byte));
        return m_out;
    }

private:
    void bit(quint32 b) {
        m_byte |= quint8(b << m_count);
        if (++m_count == 8) {
            m_out.append(static_cast<char>(m_byte));
            m_byte = 0;
            m_count = 0;
        }
    }
    QByteArray m_out;
    quint8 m_byte = 0;
    int m_count = 0;
};

// A zlib stream of `size` zero bytes: one literal zero, then copies of 258 bytes at distance 1,
// in one block of deflate's fixed codes.
QByteArray zlib_zeros(quint64 size) {
    BitWriter writer;
    writer.bits(1, 1); // last block
    writer.bits(1, 2); // fixed Huffman codes
    quint64 left = size;
    if (left > 0) {
        writer.code(0x30, 8); // literal 0
        --left;
    }
    for (; left >= 258; left -= 258) {
        writer.code(0xC5, 8); // length 258 (code 285)
        writer.code(0, 5);    // distance 1
    }
    for (; left > 0; --left)
        writer.code(0x30, 8);
    writer.code(0, 7); // end of block (code 256)

    QByteArray stream("\x78\x01", 2);
    stream.append(writer.finish());
    // Adler-32 of zeros: the first sum stays 1, the second adds it once per byte.
    append_big_endian(stream, quint32((size % 65521) << 16 | 1u));
    return stream;
}

} // namespace

QByteArray png_claiming(quint32 width, quint32 height) {
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(0xFF336699);
    QByteArray png = encoded_image(small, "PNG");
    // Signature (8), then the IHDR chunk: length (4), "IHDR" (4), width, height, ..., CRC.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    const quint32 crc = crc32(png.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return png;
}

QByteArray transparent_rgba64_png(quint32 width, quint32 height) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    append_big_endian(header, width);
    append_big_endian(header, height);
    header.append("\x10\x06\x00\x00\x00", 5); // 16 bits, RGBA, deflate, adaptive filters, no interlace
    append_chunk(png, "IHDR", header);
    // Each row: filter byte 0 (none), then 8 zero bytes a pixel.
    append_chunk(png, "IDAT", zlib_zeros(quint64(height) * (1 + quint64(width) * 8)));
    append_chunk(png, "IEND", {});
    return png;
}
