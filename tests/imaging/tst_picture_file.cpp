/*
 * Runs read_picture over a table of file contents. A row with a valid size must give an image of
 * that size and no error; a row with an invalid size must give a null image and an error, compared
 * word for word when the row states one.
 */
#include "support/file_helpers.h"
#include "support/png_fixtures.h"

#include "imaging/picture_file.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestPictureFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pictures_are_read_up_to_a_gibibyte_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QSize>("size");    // invalid: refused
        QTest::addColumn<QString>("error"); // for a refusal; empty: any description
        QImage small(64, 48, QImage::Format_RGB32);
        small.fill(0xFF336699);
        // The test stores every row's content as picture.png, so this one passes only if the
        // format is taken from the bytes and not from the name.
        QTest::newRow("JPEG, whatever the name") << encoded_image(small, "JPG") << QSize(64, 48) << QString();
        // 269 MB decoded: past the 256 MiB Qt allows by default.
        QTest::newRow("5800 x 5800, 16 bits a channel")
            << transparent_rgba64_png(5800, 5800) << QSize(5800, 5800) << QString();
        // At 4 bytes a pixel, 16384 x 16384 is exactly 1024 MiB. The extra row adds 64 KiB, and
        // the expected message rounds 1024.06 up to 1025.
        QTest::newRow("one row past a gibibyte")
            << png_claiming(16384, 16385) << QSize()
            << u"the picture is 16384 x 16385 pixels: decoded it would take 1025 MiB, more than the 1024 MiB "
               u"allowed"_s;
        // 1,600,000,000 bytes are 1525.9 MiB, given as 1526.
        QTest::newRow("20000 x 20000")
            << png_claiming(20000, 20000) << QSize()
            << u"the picture is 20000 x 20000 pixels: decoded it would take 1526 MiB, more than the 1024 MiB "
               u"allowed"_s;
        QTest::newRow("not a picture") << QByteArray("<html>404</html>") << QSize() << QString();
    }
    void pictures_are_read_up_to_a_gibibyte() {
        QFETCH(QByteArray, content);
        QFETCH(QSize, size);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = write_bytes(dir.filePath(u"picture.png"_s), content);

        const PictureRead read = read_picture(path);

        if (size.isValid()) {
            QVERIFY2(!read.image.isNull(), qPrintable(read.error));
            QCOMPARE(read.image.size(), size);
            QVERIFY(read.error.isEmpty());
        } else {
            QVERIFY(read.image.isNull());
            if (error.isEmpty())
                QVERIFY(!read.error.isEmpty());
            else
                QCOMPARE(read.error, error);
        }
    }
};

QTEST_MAIN(TestPictureFile)
#include "tst_picture_file.moc"
