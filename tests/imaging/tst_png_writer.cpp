/*
 * Encodes generated pictures with encode_opaque_png, reads them back through Qt's PNG reader and
 * compares pixels and metadata with the source. File size is measured against Qt's own writer, and
 * chunk_types() inspects the file's structure without decoding it. The pictures come from a
 * generator with a fixed seed, so a failure can be repeated.
 */
#include "imaging/png_writer.h"
#include "support/file_helpers.h"

#include <QColorSpace>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

enum class Content { Noise, Flat, Gradient, Stripes, Photo };

// Deterministic pictures that exercise each of the five row filters.
QImage picture(QSize size, Content content) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Drawn for every pixel whatever the content, though only Photo uses it; moving it
            // into that case would change the Noise pictures, which take their values from the
            // same generator.
            const int grain = int(random.bounded(24));
            switch (content) {
            case Content::Noise:
                // The top byte is forced to 0xff, the value Format_RGB32 expects there.
                row[x] = random.generate() | 0xff000000;
                break;
            case Content::Flat:
                row[x] = qRgb(200, 30, 90);
                break;
            case Content::Gradient:
                // Each channel wraps at 256: at x = 299, y = 199 the pixel is (43, 199, 242).
                row[x] = qRgb(x % 256, y % 256, (x + y) % 256);
                break;
            case Content::Stripes:
                // Bands three pixels wide: x from 0 to 2 is dark, 3 to 5 light, 6 to 8 dark again.
                row[x] = (x / 3) % 2 ? qRgb(250, 250, 250) : qRgb(5, 5, 5);
                break;
            case Content::Photo:
                // Smooth ramps with noise in green only. Halfway across and down a 640 x 360
                // picture, red is 127, blue 128 and green between 127 and 150, as grain runs from
                // 0 to 23.
                row[x] = qRgb(x * 255 / size.width(), (y * 255 / size.height() + grain) % 256,
                              255 - x * 255 / size.width());
                break;
            }
        }
    }
    return image;
}

QImage decoded(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes, "PNG");
    return image;
}

QByteArray qt_png(const QImage& image) {
    return encoded_image(image, "PNG");
}

// The chunk types of a PNG file, in order.
QStringList chunk_types(const QByteArray& png) {
    QStringList types;
    // Chunks start after the 8-byte signature. The condition guarantees that a length and a type,
    // 4 bytes each, can still be read.
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const auto* length = reinterpret_cast<const uchar*>(png.constData() + at);
        const qsizetype size =
            (qsizetype(length[0]) << 24) | (length[1] << 16) | (length[2] << 8) | length[3];
        types << QString::fromLatin1(png.mid(at + 4, 4));
        // The length counts only the data; the 12 covers length, type and CRC. IHDR with its 13
        // data bytes thus moves from 8 to 33.
        at += size + 12;
    }
    return types;
}

} // namespace

class TestPngWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void same_pixels_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("content");
        QTest::newRow("1 x 1") << QSize(1, 1) << int(Content::Noise);
        QTest::newRow("odd width, noise") << QSize(37, 19) << int(Content::Noise);
        QTest::newRow("flat") << QSize(64, 40) << int(Content::Flat);
        QTest::newRow("gradient") << QSize(300, 200) << int(Content::Gradient);
        QTest::newRow("stripes") << QSize(99, 7) << int(Content::Stripes);
        QTest::newRow("photo-like") << QSize(640, 360) << int(Content::Photo);
        QTest::newRow("one column") << QSize(1, 50) << int(Content::Gradient);
        // Several IDAT chunks.
        QTest::newRow("large noise") << QSize(1000, 600) << int(Content::Noise);
    }
    void same_pixels() {
        QFETCH(QSize, size);
        QFETCH(int, content);
        const QImage source = picture(size, Content(content));
        const QByteArray png = encode_opaque_png(source);
        const QImage back = decoded(png);
        QVERIFY(!back.isNull());
        QVERIFY(!back.hasAlphaChannel());
        QCOMPARE(back.size(), size);
        // QImage's comparison includes the format, and the reader may choose another one than the
        // source has, hence the conversion.
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32), source);
        QCOMPARE(chunk_types(png).first(), u"IHDR"_s);
        QCOMPARE(chunk_types(png).last(), u"IEND"_s);
    }

    void alpha_is_dropped_and_the_colour_under_it_kept() {
        QImage source(4, 2, QImage::Format_ARGB32);
        // Format_ARGB32 is not premultiplied, so a pixel with alpha 0 still carries its colour; a
        // premultiplied format would have lost it before encoding.
        source.fill(qRgba(10, 20, 30, 0));
        source.setPixel(1, 1, qRgba(200, 100, 50, 128));
        const QImage back = decoded(encode_opaque_png(source));
        QVERIFY(!back.hasAlphaChannel());
        QCOMPARE(back.pixel(0, 0), qRgb(10, 20, 30));
        QCOMPARE(back.pixel(1, 1), qRgb(200, 100, 50));
    }

    void other_formats_are_converted() {
        // One byte a pixel going in; grey 77 has to come back as 77 in all three channels.
        QImage source(5, 3, QImage::Format_Grayscale8);
        source.fill(77);
        QCOMPARE(decoded(encode_opaque_png(source)).pixel(4, 2), qRgb(77, 77, 77));
    }

    void keeps_colour_space_resolution_and_texts() {
        QImage source = picture(QSize(16, 8), Content::Gradient);
        source.setColorSpace(QColorSpace::DisplayP3);
        // Different values for the two axes, so that swapping them would show.
        source.setDotsPerMeterX(5000);
        source.setDotsPerMeterY(4000);
        source.setText(u"Software"_s, u"Tandrel"_s);
        // Holds characters outside Latin-1, which a plain tEXt chunk cannot carry.
        source.setText(u"parameters"_s, u"湖の朝, soft light"_s);
        const QImage back = decoded(encode_opaque_png(source));
        QCOMPARE(back.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
        QCOMPARE(back.dotsPerMeterX(), 5000);
        QCOMPARE(back.dotsPerMeterY(), 4000);
        QCOMPARE(back.text(u"Software"_s), u"Tandrel"_s);
        QCOMPARE(back.text(u"parameters"_s), u"湖の朝, soft light"_s);
    }

    // The speed must not be bought with bigger files: about what Qt's zlib writer gives.
    void about_as_small_as_qt_writes() {
        for (Content content : {Content::Photo, Content::Gradient, Content::Stripes}) {
            const QImage source = picture(QSize(640, 360), content);
            const double ours = double(encode_opaque_png(source).size());
            const double qt = double(qt_png(source).size());
            // Five percent of slack: where Qt writes 100,000 bytes, up to 105,000 pass.
            QVERIFY2(ours <= qt * 1.05, qPrintable(u"%1 bytes, Qt %2"_s.arg(ours).arg(qt)));
        }
    }

    void null_image_gives_nothing() { QVERIFY(encode_opaque_png(QImage()).isEmpty()); }
};

QTEST_MAIN(TestPngWriter)
#include "tst_png_writer.moc"
