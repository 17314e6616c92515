/*
 * Draws titles onto picture files and measures the pixels read back from them, so that splitting,
 * font size, geometry, banner blending, output format and failure handling are judged by the
 * result. A case usually builds a Scene, writes a picture into its temporary folder, draws on that
 * file in place and loads the same path again. Flat picture colours let the box helpers tell
 * picture, banner and text apart by exact colour. Where exact positions matter, the layout
 * functions are called as well and their numbers compared with the pixels.
 */
#include "support/file_helpers.h"
#include "support/png_fixtures.h"
#include "support/settings_fixture.h"

#include "imaging/title_font.h"
#include "imaging/title_layout.h"
#include "imaging/title_overlay.h"

#include <QFile>
#include <QImage>
#include <QPainterPath>
#include <QTest>

#include <functional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString failed_prefix = u"❌ 合成失敗: "_s;

// The success line names the banner's alpha, so comparing it also checks the transparency setting:
// done(120) ends in "(Alpha: 120)".
QString done(int alpha) {
    return u"🎨 半透明合成完了 (Alpha: %1)"_s.arg(alpha);
}

QByteArray encode(const QImage& image, const char* format) {
    return encoded_image(image, format);
}

// The colour is filled in as a raw pixel value. In the 32-bit formats used here that is the ARGB
// value itself, so an ARGB32 image keeps the alpha given.
QImage solid(QSize size, QRgb colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, format);
    image.fill(colour);
    return image;
}

// Inclusive pixel bounds of the pixels that satisfy a test.
struct Box {
    // The bounds start inside out, so the first added pixel sets all four and valid() is false
    // until then. Check valid() before using width() or height() of a box that may be empty.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    bool valid() const { return left <= right; }
    // Both bounds are pixels that belong to the box, hence the + 1: left 3 and right 5 make a
    // width of 3.
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    void add(int x, int y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// The area is cut to the image first, so pixel() is not asked for a point outside it. QRect's
// bottom() and right() are the last row and column inside, which is why the loops use <=. If
// nothing matches, the returned box is not valid().
Box box_where(const QImage& image, const QRect& within, const std::function<bool(QRgb)>& test) {
    Box box;
    const QRect area = within.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y)))
                box.add(x, y);
    return box;
}

// The boxes of the text lines: runs of rows holding pixels that are neither the picture's nor the
// opaque banner's colour. Glyphs may reach past the banner (a descender under the bottom margin).
std::vector<Box> line_boxes(const QImage& image, QRgb picture, QRgb banner) {
    // Smoothed glyph edges match neither colour and so count as text. A blank row ends a line, so
    // a glyph with a gap in its height, like the dot of an i, would give two boxes: titles
    // measured here need ink in each row from top to bottom.
    std::vector<Box> lines;
    bool in_line = false;
    for (int y = 0; y < image.height(); ++y) {
        const Box row = box_where(image, QRect(0, y, image.width(), 1),
                                  [=](QRgb pixel) { return pixel != picture && pixel != banner; });
        if (!row.valid()) {
            in_line = false;
            continue;
        }
        if (!in_line)
            lines.emplace_back();
        in_line = true;
        // Adding the row's two ends is enough to widen the line's box to that row and lower its
        // bottom to y.
        lines.back().add(row.left, y);
        lines.back().add(row.right, y);
    }
    return lines;
}

// The match is exact, so this works for an opaque banner only. Text inside does not disturb the
// result, because the banner's margins surround it and set the bounds.
Box banner_box(const QImage& image, QRgb banner) {
    return box_where(image, image.rect(), [banner](QRgb pixel) { return pixel == banner; });
}

bool near(double actual, double expected, double tolerance = 1.5) {
    return std::abs(actual - expected) <= tolerance;
}

// A macro, because QVERIFY2 returns from the function it stands in: inside a helper function it
// would leave only the helper and the case would go on. The arguments appear in both the check and
// the message, so pass expressions without side effects.
#define QVERIFY_NEAR(actual, expected, tolerance)                                                            \
    QVERIFY2(near((actual), (expected), (tolerance)), qPrintable(QStringLiteral("%1 = %2, expected %3 ± %4") \
                                                                     .arg(QStringLiteral(#actual))           \
                                                                     .arg(double(actual))                    \
                                                                     .arg(double(expected))                  \
                                                                     .arg(double(tolerance))))

} // namespace

// Qt Test runs the slots in the order they are declared. A slot ending in _data supplies the rows
// for the slot of the same name, which then runs once for each row.
class TestTitleOverlay : public QObject {
    Q_OBJECT

    struct Scene {
        // The content is encoded by the format argument, not by the file name's extension, so a
        // case can put JPEG data under a .png name.
        QString image(const QString& name, const QImage& content, const char* format = "PNG") {
            return write_bytes(f.dir.filePath(name), encode(content, format));
        }
        bool draw(const QString& path, const QString& title) {
            return draw_title_on_image(f.store, f.log_sink(), path, title);
        }
        // Repeats the steps from image height to pixel size to font to layout, using the default
        // font candidates. The numbers can be compared with the pixels only while the drawing
        // takes these same steps.
        TitleLayout layout(const QString& title, QSize size) const {
            const TitleFont font =
                choose_title_font(title_font_candidates(), title_font_pixel_size(size.height()));
            return layout_title(title, font.font, size);
        }
        SettingsFixture f;
    };

    // The alpha byte is FF because pixel() reports it that way for an image without alpha, and the
    // comparisons use all 32 bits.
    static constexpr QRgb source_colour = 0xFF2E8B57;

private Q_SLOTS:
    // First, so that the font is chosen on a worker thread the first time.
    void overlays_run_on_worker_threads() {
        Scene s;
        std::vector<QString> paths;
        for (int i = 0; i < 4; ++i)
            paths.push_back(s.image(u"th_%1.png"_s.arg(i), solid({640, 360}, source_colour)));
        // One int for each thread rather than a vector<bool>, whose packed bits would make
        // neighbouring writes a data race. The -1 marks a result that was never written.
        std::vector<int> results(paths.size(), -1);
        std::vector<std::thread> workers;
        // The index is captured by value because the loop changes it while the threads run. The
        // rest is captured by reference and outlives them, since they are joined below.
        for (std::size_t i = 0; i < paths.size(); ++i)
            workers.emplace_back(
                [&, i] { results[i] = s.draw(paths[i], u"並行して描く日本語のタイトル"_s); });
        for (std::thread& worker : workers)
            worker.join();
        QCOMPARE(results, std::vector<int>(paths.size(), 1));
        // The threads may finish in any order, which does not matter here because the expected
        // lines are all equal.
        QCOMPARE(s.f.log_lines(), QStringList(qsizetype(paths.size()), done(255)));
        for (const QString& path : paths)
            QCOMPARE(QImage(path), QImage(paths.front()));
    }

    // Up to 8 code points stay on one line. A longer title is cut at half its length rounded down,
    // so an odd one has its extra character on the second line: 9 gives 4 + 5, 10 gives 5 + 5.
    void titles_split_after_8_code_points_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("8 characters") << u"日本の秋の旅行記"_s << QStringList{u"日本の秋の旅行記"_s};
        QTest::newRow("9 characters") << u"123456789"_s << QStringList{u"1234"_s, u"56789"_s};
        QTest::newRow("10 characters")
            << u"秋の京都を歩く旅の記"_s << QStringList{u"秋の京都を"_s, u"歩く旅の記"_s};
        // Each of these emoji takes two UTF-16 units, so QString::size() is 16 here. Counting
        // units instead of code points would split this title, and could cut an emoji in half
        // elsewhere.
        QTest::newRow("8 emoji, 16 UTF-16 units") << u"😀😀😀😀😀😀😀😀"_s << QStringList{u"😀😀😀😀😀😀😀😀"_s};
        QTest::newRow("9 emoji") << u"😀😀😀😀🍁🍁🍁🍁🍁"_s << QStringList{u"😀😀😀😀"_s, u"🍁🍁🍁🍁🍁"_s};
        // An empty title still gives one line, an empty one, and not an empty list.
        QTest::newRow("empty") << QString() << QStringList{QString()};
    }
    void titles_split_after_8_code_points() {
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        QCOMPARE(split_title(title), lines);
    }

    // The division does not always come out even: 1024 / 12 is 85.3 and gives 85. For a height of
    // 11 it is below one, yet the size must be 1, since a font needs a pixel size above zero.
    void font_size_is_a_twelfth_of_the_height_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("size");
        QTest::newRow("720") << 720 << 60;
        QTest::newRow("1024") << 1024 << 85;
        QTest::newRow("1080") << 1080 << 90;
        QTest::newRow("tiny") << 11 << 1;
    }
    void font_size_is_a_twelfth_of_the_height() {
        QFETCH(int, height);
        QFETCH(int, size);
        QCOMPARE(title_font_pixel_size(height), size);
        // The tiny row checks the number only. A one-pixel glyph could not be measured within the
        // tolerance used below.
        if (height < 100)
            return;
        // The drawn glyph is as tall as the font at that size draws it.
        Scene s;
        const QString path = s.image(u"a.png"_s, solid({height * 16 / 9, height}, source_colour));
        QVERIFY(s.draw(path, u"日"_s));
        const QImage drawn(path);
        const std::vector<Box> lines = line_boxes(drawn, source_colour, 0xFF000000);
        QCOMPARE(lines.size(), std::size_t(1));
        const TitleFont font = choose_title_font(title_font_candidates(), size);
        QCOMPARE(font.font.pixelSize(), size);
        QPainterPath glyph;
        // The outline is a vector shape with fractional bounds while the drawn glyph covers whole,
        // smoothed pixels, so the two heights may differ by up to 2.
        glyph.addText(0, 0, font.font, u"日"_s);
        QVERIFY_NEAR(lines[0].height(), glyph.boundingRect().height(), 2);
    }

    void japanese_has_a_font_of_its_own() {
        const TitleFont font = choose_title_font(title_font_candidates(), 60);
        QVERIFY(!font.file.isEmpty());
        // Two files pass: arial.ttf, or else NotoSansCJK-Regular.ttc. Any other choice fails.
        if (font.file != u"arial.ttf"_s)
            QCOMPARE(font.file, u"NotoSansCJK-Regular.ttc"_s);
        // Missing glyphs would all be the same empty box.
        QPainterPath sun, book;
        sun.addText(0, 0, font.font, u"日"_s);
        book.addText(0, 0, font.font, u"本"_s);
        QVERIFY(!sun.isEmpty() && !book.isEmpty());
        QVERIFY(sun != book);
    }

    void one_line_from_the_pixels_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::newRow("8 Japanese characters") << u"日本の秋の旅行記"_s << QSize(1280, 720);
        QTest::newRow("Latin, square image") << u"Tandrel"_s << QSize(1024, 1024);
        QTest::newRow("descenders") << u"gypsy qg"_s << QSize(1920, 1080);
    }
    void one_line_from_the_pixels() {
        QFETCH(QString, title);
        QFETCH(QSize, size);
        Scene s;
        const QString path = s.image(u"th.png"_s, solid(size, source_colour));
        QVERIFY(s.draw(path, title));
        QCOMPARE(s.f.log_lines(), QStringList{done(255)});

        const QImage drawn(path);
        const int W = size.width(), H = size.height();
        // No colour or transparency is stored in this Scene, so the banner is expected in its
        // defaults, opaque black.
        const Box banner = banner_box(drawn, 0xFF000000);
        const std::vector<Box> lines = line_boxes(drawn, source_colour, 0xFF000000);
        QCOMPARE(lines.size(), std::size_t(1));
        const Box ink = lines[0];
        const double w = ink.width(), h = ink.height();
        // The banner from the ink box alone, whatever the font.
        QVERIFY_NEAR(banner.left, (W - w) / 2 - 30, 2);
        // With an image 1280 wide and ink 480 wide, the banner runs from 400 - 30 = 370 to 880 +
        // 30 = 910.
        QVERIFY_NEAR(banner.right, (W + w) / 2 + 30, 2);
        // The margins differ above and below. With a height of 720 and ink 60 high, the top is 330
        // - 15 = 315 and the bottom 330 + 60 + 35 = 425.
        QVERIFY_NEAR(banner.top, (H - h) / 2 - 15, 2);
        QVERIFY_NEAR(banner.bottom, (H - h) / 2 + h + 35, 2);
        // The glyphs stand where the layout puts them: the origin plus the ink box.
        const TitleLayout layout = s.layout(title, size);
        const TitleLine& line = layout.lines.at(0);
        QVERIFY_NEAR(ink.left, line.x + line.ink.left(), 1.5);
        QVERIFY_NEAR(ink.top, line.y + line.ink.top(), 1.5);
        // The measured box ends on its last pixel while the layout gives the edge after it, so one
        // is added: a last pixel of 909 has its right edge at 910.
        QVERIFY_NEAR(ink.right + 1, line.x + line.ink.right(), 1.5);
        QVERIFY_NEAR(ink.bottom + 1, line.y + line.ink.bottom(), 1.5);
        // The origin comes from the ink's size alone. The ink's own left and top offsets are added
        // only when drawing, so the glyphs sit off centre by those offsets, and the banner is
        // placed from the origin.
        QVERIFY_NEAR(line.x, (W - line.ink.width()) / 2, 1e-9);
        QVERIFY_NEAR(line.y, (H - line.ink.height()) / 2, 1e-9);
        // Outside the banner the picture is untouched.
        QCOMPARE(drawn.pixel(0, 0), source_colour);
        QCOMPARE(drawn.pixel(W - 1, H - 1), source_colour);
    }

    void two_lines_from_the_pixels() {
        Scene s;
        const QSize size(1280, 720);
        const QString path = s.image(u"th.png"_s, solid(size, source_colour));
        // Nine characters, so the title splits into 4 and 5.
        QVERIFY(s.draw(path, u"日日日日日日日日日"_s));
        const QImage drawn(path);
        const Box banner = banner_box(drawn, 0xFF000000);
        const std::vector<Box> lines = line_boxes(drawn, source_colour, 0xFF000000);
        QCOMPARE(lines.size(), std::size_t(2));
        const Box first = lines[0], second = lines[1];
        // 4 and 5 of the same glyph: same height, so the lines stand exactly 80 px apart.
        QCOMPARE(first.height(), second.height());
        QVERIFY_NEAR(second.top - first.top, 80, 1);
        // Five glyphs against four make a ratio near 1.25. The limit of 1.15 leaves room for the
        // blank space at the sides of the glyphs, which the ink boxes leave out.
        QVERIFY(second.width() > first.width() * 1.15);
        // Each line centred on its own width; the banner on the wider one, 30 px a side.
        QVERIFY_NEAR((first.left + first.right) / 2.0, (second.left + second.right) / 2.0, 1.5);
        QVERIFY_NEAR(banner.left, (1280 - second.width()) / 2.0 - 30, 2);
        QVERIFY_NEAR(banner.right, (1280 + second.width()) / 2.0 + 30, 2);
        const double h = first.height();
        // One line lies 40 px above the middle position and the other 40 px below. With ink 60
        // high, the banner's top is 330 - 40 - 15 = 275 and its bottom 330 + 40 + 60 + 35 = 465.
        QVERIFY_NEAR(banner.top, (720 - h) / 2 - 40 - 15, 2);
        QVERIFY_NEAR(banner.bottom, (720 - h) / 2 + 40 + h + 35, 2);
    }

    // Lines of different ink heights: the second origin lies 80 px plus half the height difference
    // below the first. Letters without descenders end on their origin's baseline.
    void lines_of_different_heights() {
        Scene s;
        const QSize size(1280, 720);
        const QString path = s.image(u"th.png"_s, solid(size, source_colour));
        // Splits into "aaaa" and "AAAAA": a low line above a tall one.
        QVERIFY(s.draw(path, u"aaaaAAAAA"_s));
        const QImage drawn(path);
        const Box banner = banner_box(drawn, 0xFF000000);
        const std::vector<Box> lines = line_boxes(drawn, source_colour, 0xFF000000);
        QCOMPARE(lines.size(), std::size_t(2));
        const double h1 = lines[0].height(), h2 = lines[1].height();
        // Without a clear difference in height the formula below would shrink to the plain 80 px
        // and prove nothing.
        QVERIFY(h2 > h1 + 5);
        // Each line is centred on its own height before it is moved by 40. With heights 30 and 42
        // the origins are 345 - 40 = 305 and 339 + 40 = 379, which is 74 apart, or 80 + (30 - 42)
        // / 2.
        QVERIFY_NEAR(lines[1].bottom - lines[0].bottom, 80 + (h1 - h2) / 2, 2);
        const TitleLayout layout = s.layout(u"aaaaAAAAA"_s, size);
        QVERIFY_NEAR(layout.lines[1].y - layout.lines[0].y,
                     80 + (layout.lines[0].ink.height() - layout.lines[1].ink.height()) / 2, 1e-9);
        // The banner's bottom follows the second line's origin and ink height, its top the first
        // line's origin, so unequal lines move the two edges independently.
        QVERIFY_NEAR(banner.bottom, layout.lines[1].y + layout.lines[1].ink.height() + 35, 1);
        QVERIFY_NEAR(banner.top, layout.lines[0].y - 15, 1);
    }

    void banner_alpha_data() {
        QTest::addColumn<QVariant>("transparent"); // invalid: the key is absent
        QTest::addColumn<int>("alpha");
        // A missing key has to act like false, which is why the column holds a QVariant and not a
        // bool.
        QTest::newRow("absent") << QVariant() << 255;
        QTest::newRow("false") << QVariant(false) << 255;
        QTest::newRow("true") << QVariant(true) << 120;
    }
    void banner_alpha() {
        QFETCH(QVariant, transparent);
        QFETCH(int, alpha);
        Scene s;
        s.f.store.set("TEXT_COLOR", "#FFEE00");
        s.f.store.set("BG_COLOR", "#1020f0");
        if (transparent.isValid())
            s.f.store.set("BG_TRANSPARENT", transparent.toBool());
        const QRgb under = qRgb(200, 100, 50);
        const QString path = s.image(u"th.png"_s, solid({1280, 720}, under));
        // A filled square gives a large area wholly covered by the text colour, so its pixels can
        // be compared exactly, away from smoothed edges.
        QVERIFY(s.draw(path, u"■"_s));
        QCOMPARE(s.f.log_lines(), QStringList{done(alpha)});

        const QImage drawn(path);
        // The blended banner colour is what is being tested, so the box is found as everything
        // that is not the picture.
        const Box banner = box_where(drawn, drawn.rect(), [under](QRgb p) { return p != under; });
        // Two pixels in from the corner avoids a smoothed banner edge and is still well inside the
        // margins, clear of the text.
        const QRgb banner_pixel = drawn.pixel(banner.left + 2, banner.top + 2);
        // Ordinary blending by alpha. For red at alpha 120: (16 * 120 + 200 * 135) / 255 is about
        // 113. At alpha 255 the picture drops out and 16 remains.
        const auto mixed = [alpha](int top, int below) {
            return (top * alpha + below * (255 - alpha)) / 255.0;
        };
        QVERIFY_NEAR(qRed(banner_pixel), mixed(0x10, 200), 1);
        QVERIFY_NEAR(qGreen(banner_pixel), mixed(0x20, 100), 1);
        QVERIFY_NEAR(qBlue(banner_pixel), mixed(0xf0, 50), 1);
        // The text is fully opaque over either banner.
        const Box square = box_where(drawn, drawn.rect(), [](QRgb p) { return p == 0xFFFFEE00; });
        QVERIFY(square.valid() && square.width() > 20 && square.height() > 20);
        QCOMPARE(drawn.pixel((square.left + square.right) / 2, (square.top + square.bottom) / 2),
                 0xFFFFEE00u);
    }

    void built_in_font_when_no_file_loads() {
        Scene s;
        // An absolute path and a bare name, so that both ways of naming a font file miss.
        const QStringList nothing{u"/nonexistent/msjh.ttc"_s, u"no-such-font.ttf"_s};
        const TitleFont font = choose_title_font(nothing, 60);
        QVERIFY(font.file.isEmpty());
        QCOMPARE(font.font.pixelSize(), 60);

        const QString path = s.image(u"th.png"_s, solid({1280, 720}, source_colour));
        QVERIFY(draw_title_on_image(s.f.store, s.f.log_sink(), path, u"Fallback 日本"_s, nothing));
        QCOMPARE(s.f.log_lines(), QStringList{done(255)});
        const QImage drawn(path);
        const std::vector<Box> lines = line_boxes(drawn, source_colour, 0xFF000000);
        QCOMPARE(lines.size(), std::size_t(2));
        // Drawn in Qt's default font at the computed size, not at some small fixed one.
        QPainterPath first_line;
        // The 11 code points split into 5 and 6, so the first line measured here is "Fallb".
        first_line.addText(0, 0, font.font, split_title(u"Fallback 日本"_s).at(0));
        QVERIFY(first_line.boundingRect().height() > 30);
        QVERIFY_NEAR(lines[0].height(), first_line.boundingRect().height(), 2);
    }

    void title_wider_than_the_image_is_cut_off() {
        Scene s;
        const QString path = s.image(u"th.png"_s, solid({200, 240}, source_colour));
        QVERIFY(s.draw(path, u"WWWWWWWWWWWWWWWWWW"_s));
        const QImage drawn(path);
        QCOMPARE(drawn.size(), QSize(200, 240));
        // Eighteen letters make two lines of nine, each wider than 200 px. Row 120 lies between
        // the two lines, so both edge pixels show banner and not text, while the banner's top
        // stays below the corner checked last.
        QCOMPARE(drawn.pixel(0, 120), 0xFF000000u);
        QCOMPARE(drawn.pixel(199, 120), 0xFF000000u);
        QCOMPARE(drawn.pixel(0, 0), source_colour);
    }

    void transparent_areas_keep_their_colour_and_lose_their_alpha() {
        Scene s;
        // The left half is fully transparent but still has a colour, the right half is half
        // transparent. Blending either onto a background would change the colours checked below.
        QImage source = solid({400, 300}, qRgba(10, 20, 30, 0), QImage::Format_ARGB32);
        for (int y = 0; y < 300; ++y)
            for (int x = 200; x < 400; ++x)
                source.setPixel(x, y, qRgba(250, 240, 230, 128));
        const QString path = s.image(u"sel_1.png"_s, source);
        QVERIFY(s.draw(path, u"透明"_s));
        const QByteArray written = read_bytes(path);
        QCOMPARE(written.left(8), QByteArray("\x89PNG\r\n\x1a\n"));
        // The signature takes 8 bytes, the header chunk's length and type 8, width and height 8
        // and the bit depth 1, which puts the colour type at offset 25.
        QCOMPARE(int(written[25]), 2); // colour type: RGB without alpha
        const QImage drawn(path);
        QVERIFY(!drawn.hasAlphaChannel());
        QCOMPARE(drawn.pixel(0, 0), qRgb(10, 20, 30));
        QCOMPARE(drawn.pixel(399, 299), qRgb(250, 240, 230));
        // Under the opaque banner the layer replaces the picture.
        const Box banner = box_where(drawn, drawn.rect(), [](QRgb p) { return p == 0xFF000000; });
        // The banner has to cross x = 200, so that it covers some of both halves.
        QVERIFY(banner.valid() && banner.left < 200 && banner.right > 200);
    }

    void formats_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("source_format");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("JPEG under a .png name")
            << u"th_1.png"_s << QByteArray("JPG") << QByteArray("\x89PNG");
        QTest::newRow(".jpg is written as JPEG")
            << u"photo.jpg"_s << QByteArray("PNG") << QByteArray("\xFF\xD8\xFF");
        QTest::newRow("upper-case extension") << u"photo.PNG"_s << QByteArray("PNG") << QByteArray("\x89PNG");
    }
    // The output format follows the file name's extension in either case, whatever format the file
    // held before, and the picture keeps its size.
    void formats() {
        QFETCH(QString, name);
        QFETCH(QByteArray, source_format);
        QFETCH(QByteArray, magic);
        Scene s;
        const QString path = s.image(name, solid({640, 360}, source_colour), source_format.constData());
        QVERIFY(s.draw(path, u"形式"_s));
        QCOMPARE(read_bytes(path).left(magic.size()), magic);
        QCOMPARE(QImage(path).size(), QSize(640, 360));
    }

    void failures_leave_the_file_as_it_was_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason"); // what the line says after the file name; empty: any reason
        // The rows for bad colours and for the unknown extension share this valid picture, so only
        // the setting or the name can make them fail.
        const QByteArray png = encode(solid({320, 180}, source_colour), "PNG");
        QTest::newRow("missing file") << u"th_1.png"_s << QByteArray() << QString() << QString() << QString();
        QTest::newRow("not an image")
            << u"th_1.png"_s << QByteArray("<html>404</html>") << QString() << QString() << QString();
        QTest::newRow("truncated PNG")
            << u"th_1.png"_s << png.left(png.size() / 2) << QString() << QString() << QString();
        // Read as every picture is read: up to a gibibyte decoded, refused past it in words.
        QTest::newRow("20000 x 20000")
            << u"th_1.png"_s << png_claiming(20000, 20000) << QString() << QString()
            << u"the picture is 20000 x 20000 pixels: decoded it would take 1526 MiB, more than the 1024 "
               u"MiB allowed"_s;
        QTest::newRow("text colour #12345")
            << u"th_1.png"_s << png << u"TEXT_COLOR"_s << u"#12345"_s << QString();
        QTest::newRow("text colour red") << u"th_1.png"_s << png << u"TEXT_COLOR"_s << u"red"_s << QString();
        QTest::newRow("banner colour #12345g")
            << u"th_1.png"_s << png << u"BG_COLOR"_s << u"#12345g"_s << QString();
        QTest::newRow("banner colour with alpha")
            << u"th_1.png"_s << png << u"BG_COLOR"_s << u"#11223344"_s << QString();
        QTest::newRow("banner colour empty")
            << u"th_1.png"_s << png << u"BG_COLOR"_s << QString() << QString();
        QTest::newRow("no format for the extension")
            << u"th_1.tandrel"_s << png << QString() << QString() << QString();
    }
    void failures_leave_the_file_as_it_was() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        Scene s;
        const QString path = s.f.dir.filePath(name);
        if (!content.isEmpty())
            write_bytes(path, content);
        // Rows without a key leave the store alone, so their failure comes from the file itself.
        if (!key.isEmpty())
            s.f.store.set(key.toStdString(), value.toStdString());
        QVERIFY(!s.draw(path, u"タイトル"_s));
        const QStringList lines = s.f.log_lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(failed_prefix) && lines[0].size() > failed_prefix.size() + 3,
                 qPrintable(lines[0]));
        // The 20000 x 20000 row gives the whole text: at 4 bytes a pixel that is 1,600,000,000
        // bytes, or 1526 MiB after rounding.
        if (!reason.isEmpty())
            QCOMPARE(lines[0], u"%1%2: %3"_s.arg(failed_prefix, name, reason));
        QCOMPARE(read_bytes(path), content);
        // Counting the files also catches a temporary file left behind, and a file created where
        // none was.
        QCOMPARE(QDir(s.f.dir.path()).entryList(QDir::Files).size(), content.isEmpty() ? 0 : 1);
    }

    void a_colour_of_another_type_fails() {
        Scene s;
        const QString path = s.image(u"th.png"_s, solid({320, 180}, source_colour));
        const QByteArray before = read_bytes(path);
        s.f.store.set("TEXT_COLOR", 16777215);
        QVERIFY(!s.draw(path, u"x"_s));
        // value(0) gives an empty string when nothing was logged, so the check fails normally
        // instead of reading past the list.
        QVERIFY(s.f.log_lines().value(0).startsWith(failed_prefix));
        QCOMPARE(read_bytes(path), before);
    }
};

// Sets up the application object before the slots run; Qt's fonts need one. The moc output is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestTitleOverlay)
#include "tst_title_overlay.moc"
