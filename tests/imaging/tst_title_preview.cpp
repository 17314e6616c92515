/*
 * Checks that the title preview matches the overlay written to a file, and how it reduces
 * pictures, stands in for unreadable ones, reports problems and drops outdated requests. The
 * drawing cases call draw_title_preview_now and inspect the picture, size and problem text it
 * returns. The request cases go through a TitlePreviewer and the shared drawing thread: a
 * DrawingThreadHold blocks that thread while requests pile up, then lets it go. A marker run with
 * on_drawing_thread afterwards waits for the queued work, so a missing delivery can be proved
 * without sleeping.
 */
#include "support/file_helpers.h"
#include "support/settings_fixture.h"

#include "imaging/drawing_thread.h"
#include "imaging/title_font.h"
#include "imaging/title_overlay.h"
#include "imaging/title_preview.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Photo-like: no flat area, so a banner drawn one pixel off would show.
QImage photo(QSize size, QImage::Format format = QImage::Format_RGB32) {
    // Red changes by 7 from one column to the next and green by 5 from one row to the next, modulo
    // 256, so a shift in either direction alters the pixels. At (10, 20) the colour is 90, 100,
    // 30, and in ARGB32 the alpha is 30.
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgba((x * 7 + y) % 256, (y * 5) % 256, (x ^ y) % 256,
                                 format == QImage::Format_ARGB32 ? (x + y) % 256 : 255));
    return image;
}

// The first pixel whose colour (alpha left out) differs, or nothing.
std::optional<QPoint> first_difference(const QImage& a, const QImage& b) {
    // Images of unequal size count as different. They report (-1, -1), a point no pixel has, so
    // the failure message tells the two cases apart.
    if (a.size() != b.size())
        return QPoint(-1, -1);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                return QPoint(x, y);
    return std::nullopt;
}

// The fit box and the transparency keep their defaults. Without a fit the preview comes back at
// full size, which the pixel comparisons rely on. The sample size matters only when no picture can
// be read.
TitlePreviewRequest request_for(const QString& path, const QString& title) {
    TitlePreviewRequest request;
    request.picture_path = path;
    request.sample_size = {1280, 720};
    request.title = title;
    request.text_colour = u"#ffffff"_s;
    request.banner_colour = u"#000000"_s;
    request.font_candidates = title_font_candidates();
    return request;
}

// Holds the drawing thread until the test lets it go.
struct DrawingThreadHold {
    // Returns only once the posted task is running, so whatever is posted afterwards stays queued
    // behind it.
    DrawingThreadHold() {
        post_to_drawing_thread([this] {
            std::unique_lock lock(mutex);
            held = true;
            changed.notify_all();
            // Waiting gives up the mutex, which lets the constructor see held and lets release()
            // set its flag.
            changed.wait(lock, [this] { return released; });
        });
        std::unique_lock lock(mutex);
        // The condition is tested before sleeping, so a notification sent before this wait began
        // is not missed.
        changed.wait(lock, [this] { return held; });
    }
    // Leaving the scope lets the thread go, also when a failed check returns early. Otherwise
    // later cases would wait on a blocked thread.
    ~DrawingThreadHold() { release(); }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are read and written only with the mutex held.
    bool held = false;
    bool released = false;
};

} // namespace

class TestTitlePreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // At full size the preview is the thumbnail the posting run writes, pixel for pixel: the same
    // drawing code, font, geometry, colours and transparency.
    void full_size_preview_is_the_real_thumbnail_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text_colour");
        QTest::addColumn<QString>("banner_colour");
        QTest::addColumn<bool>("transparent");
        QTest::newRow("one line, opaque") << QSize(1280, 720) << false << QByteArray("PNG") << u"夏の旅"_s
                                          << u"#ffffff"_s << u"#000000"_s << false;
        // Fifteen characters, so the title splits into 7 and 8 and the comparison covers the
        // two-line geometry too.
        QTest::newRow("two lines, semi-transparent")
            << QSize(1280, 720) << false << QByteArray("PNG") << u"AIで作る美しいサムネイル画像"_s
            << u"#ffee00"_s << u"#1a2b3c"_s << true;
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << false << QByteArray("PNG")
                                     << u"箱根の温泉めぐり"_s << u"#00ff80"_s << u"#402010"_s << true;
        QTest::newRow("transparent areas")
            << QSize(800, 600) << true << QByteArray("PNG") << u"Sunrise over the lake"_s << u"#123456"_s
            << u"#fedcba"_s << true;
        QTest::newRow("JPEG under a .png name") << QSize(1024, 1024) << false << QByteArray("JPG") << u"山"_s
                                                << u"#ffffff"_s << u"#ff0000"_s << false;
    }
    void full_size_preview_is_the_real_thumbnail() {
        QFETCH(QSize, size);
        QFETCH(bool, alpha);
        QFETCH(QByteArray, format);
        QFETCH(QString, title);
        QFETCH(QString, text_colour);
        QFETCH(QString, banner_colour);
        QFETCH(bool, transparent);
        SettingsFixture f;
        // Both files get the same bytes, so any difference between the results comes from the
        // drawing.
        const QByteArray picture = encoded_image(
            photo(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32), format.constData());
        const QString chosen = write_bytes(f.dir.filePath(u"chosen.png"_s), picture);
        const QString thumbnail = write_bytes(f.dir.filePath(u"th_1.png"_s), picture);

        TitlePreviewRequest request = request_for(chosen, title);
        request.text_colour = text_colour;
        request.banner_colour = banner_colour;
        request.transparent = transparent;
        // Listed before the preview runs, so that a file it created, even under another name,
        // would show up in the comparison below.
        const QStringList files = QDir(f.dir.path()).entryList(QDir::Files);
        const TitlePreview preview = draw_title_preview_now(request);
        // Nothing was written by the preview.
        QCOMPARE(read_bytes(chosen), picture);
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), files);

        // The overlay reads its colours from the store while the preview takes them from the
        // request. The same values have to go in both ways for the results to be comparable.
        f.store.set_many({{"TEXT_COLOR", text_colour.toStdString()},
                          {"BG_COLOR", banner_colour.toStdString()},
                          {"BG_TRANSPARENT", transparent}});
        QVERIFY(draw_title_on_image(f.store, f.log_sink(), thumbnail, title));
        const QImage written(thumbnail);

        QCOMPARE(preview.problem, QString());
        QVERIFY(!preview.sample);
        QCOMPARE(preview.full_size, size);
        QCOMPARE(preview.picture.format(), QImage::Format_RGB32);
        const std::optional<QPoint> differs = first_difference(preview.picture, written);
        // The message needs a position even when there is no difference, hence the fallback to 0.
        QVERIFY2(!differs,
                 qPrintable(
                     u"differs at %1,%2"_s.arg(differs ? differs->x() : 0).arg(differs ? differs->y() : 0)));
    }

    // Reduced to fit: each pixel the average of its cell, nothing made larger.
    void reduction_averages_cells_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("16:9 into its box") << QSize(1920, 1080) << QSize(560, 315) << QSize(560, 315);
        // The tighter side decides the scale: 315 / 1024 makes both sides 315, although 560 would
        // be available in width.
        QTest::newRow("square into a wide box") << QSize(1024, 1024) << QSize(560, 315) << QSize(315, 315);
        QTest::newRow("smaller than the box") << QSize(320, 180) << QSize(560, 315) << QSize(320, 180);
        // Scaled to a width of 560, the height would be 2 * 560 / 4000 = 0.28. It is kept at 1,
        // since an image without height would be empty.
        QTest::newRow("very thin") << QSize(4000, 2) << QSize(560, 315) << QSize(560, 1);
    }
    void reduction_averages_cells() {
        QFETCH(QSize, source);
        QFETCH(QSize, box);
        QFETCH(QSize, fitted);
        QCOMPARE(fitted_size(source, box), fitted);
        // Columns of two colours, alternating: every cell of an even width averages them.
        QImage stripes(source, QImage::Format_RGB32);
        for (int x = 0; x < source.width(); ++x)
            for (int y = 0; y < source.height(); ++y)
                stripes.setPixel(x, y, x % 2 ? qRgb(200, 100, 0) : qRgb(100, 0, 200));
        const QImage reduced = reduce_image(stripes, fitted);
        QCOMPARE(reduced.size(), fitted);
        QCOMPARE(reduced.format(), QImage::Format_RGB32);
        // A picture that already fits has to come back unchanged, stripes and all, so the averages
        // below do not apply to it.
        if (fitted == source) {
            QCOMPARE(reduced, stripes);
            return;
        }
        for (int y = 0; y < reduced.height(); ++y)
            for (int x = 0; x < reduced.width(); ++x) {
                // A cell 3 columns wide holds two of one colour and one of the other. Red is then
                // 167 or 133, up to 17 from 150, and blue 133 or 67, up to 34 from 100. These are
                // the limits used here.
                const QRgb pixel = reduced.pixel(x, y);
                // 1920 / 560 cells are 3 or 4 columns wide: between the two colours, near the middle.
                QVERIFY2(qAbs(qRed(pixel) - 150) <= 17 && qAbs(qGreen(pixel) - 50) <= 17 &&
                             qAbs(qBlue(pixel) - 100) <= 34,
                         qPrintable(u"%1,%2: %3"_s.arg(x).arg(y).arg(pixel, 8, 16)));
            }
    }

    // Without a picture, or with one that cannot be read, a neutral sample of the asked size.
    void a_sample_stands_in_data() {
        QTest::addColumn<QString>("file"); // empty: none given; "-": a file that is no picture
        QTest::addColumn<QSize>("sample_size");
        QTest::addColumn<QSize>("shown_size");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no file") << QString() << QSize(1280, 720) << QSize(1280, 720) << QString();
        QTest::newRow("AI size") << QString() << QSize(832, 1216) << QSize(832, 1216) << QString();
        // Each side is limited on its own: the width drops to max_sample_side while the height
        // stays 720, so the proportions are not kept.
        QTest::newRow("too large for a preview")
            << QString() << QSize(100000, 720) << QSize(max_sample_side, 720) << QString();
        // The problem column holds only the start of the message. What follows the file name is
        // the reason for the failure and is not compared.
        QTest::newRow("not a picture")
            << u"-"_s << QSize(1280, 720) << QSize(1280, 720) << u"画像を読み込めません (page.png): "_s;
        QTest::newRow("missing") << u"missing.png"_s << QSize(640, 360) << QSize(640, 360)
                                 << u"画像を読み込めません (missing.png): "_s;
    }
    void a_sample_stands_in() {
        QFETCH(QString, file);
        QFETCH(QSize, sample_size);
        QFETCH(QSize, shown_size);
        QFETCH(QString, problem);
        SettingsFixture f;
        QString path;
        if (file == u"-"_s)
            path = write_bytes(f.dir.filePath(u"page.png"_s), "<html>404</html>");
        else if (!file.isEmpty())
            path = f.dir.filePath(file);
        TitlePreviewRequest request = request_for(path, u"見本"_s);
        request.sample_size = sample_size;
        const TitlePreview preview = draw_title_preview_now(request);
        QVERIFY(preview.sample);
        QCOMPARE(preview.full_size, shown_size);
        QCOMPARE(preview.picture.size(), shown_size);
        // Giving no file is a normal request and reports no problem. A file that cannot be read
        // also yields a sample, but has to say why.
        if (problem.isEmpty())
            QCOMPARE(preview.problem, QString());
        else
            QVERIFY2(preview.problem.startsWith(problem), qPrintable(preview.problem));
        // The title is drawn on the sample: its centre is no longer the sample's grey.
        const QRgb centre = preview.picture.pixel(shown_size.width() / 2, shown_size.height() / 2);
        // Taken at the left edge, in the same row as the centre. The banner of a two-character
        // title does not reach that far, so this pixel is still plain sample.
        const QRgb corner = preview.picture.pixel(0, shown_size.height() / 2);
        QVERIFY(centre != corner);
    }

    // A colour the overlay cannot read: the picture without its title, and why.
    void a_refused_colour_leaves_the_picture_untitled() {
        SettingsFixture f;
        const QImage source = photo({640, 360});
        const QString path = write_bytes(f.dir.filePath(u"p.png"_s), encoded_image(source, "PNG"));
        TitlePreviewRequest request = request_for(path, u"題"_s);
        // A colour name is refused even though Qt itself knows it; the form #rrggbb is required.
        request.text_colour = u"red"_s;
        const TitlePreview preview = draw_title_preview_now(request);
        QCOMPARE(preview.problem,
                 u"タイトルを描けません: the text colour \"red\" is not a colour of the form #rrggbb"_s);
        // first_difference also compares sizes, so this shows that the picture came back both
        // untitled and unscaled.
        QVERIFY(!first_difference(preview.picture, source));
    }

    // A newer request makes the older ones stale: they are never drawn nor delivered.
    void only_the_latest_request_is_delivered() {
        SettingsFixture f;
        const QString path =
            write_bytes(f.dir.filePath(u"p.png"_s), encoded_image(photo({1280, 720}), "PNG"));
        TitlePreviewer previewer;
        std::mutex mutex;
        std::condition_variable delivered_one;
        std::vector<std::uint64_t> delivered;
        std::vector<QSize> sizes;
        std::vector<std::uint64_t> requested;
        {
            // With the thread held, all five requests are queued before the first can be drawn.
            // Without it, an early one might be delivered before a newer one replaced it.
            DrawingThreadHold hold;
            for (const QString& colour :
                 {u"#ff0000"_s, u"#00ff00"_s, u"#0000ff"_s, u"#ffff00"_s, u"#00ffff"_s}) {
                TitlePreviewRequest request = request_for(path, u"色"_s);
                request.banner_colour = colour;
                request.fit = {560, 315};
                requested.push_back(
                    previewer.request(request, [&](std::uint64_t generation, TitlePreview preview) {
                        // The callback and the waiting test share both vectors, so they are filled
                        // under the mutex and the test is woken afterwards.
                        std::lock_guard lock(mutex);
                        sizes.push_back(preview.picture.size());
                        delivered.push_back(generation);
                        delivered_one.notify_all();
                    }));
            }
            // Checked while the thread is still held: a request becomes outdated as soon as a
            // newer one is made, not when drawing starts.
            QVERIFY(previewer.is_latest(requested.back()));
            QVERIFY(!previewer.is_latest(requested.front()));
        }
        std::unique_lock lock(mutex);
        // The minute is only an upper limit, so that a lost delivery fails the case instead of
        // hanging it.
        QVERIFY(delivered_one.wait_for(lock, std::chrono::seconds(60), [&] { return !delivered.empty(); }));
        // The mutex has to be free before waiting for the marker. A further callback would need
        // it, and the drawing thread would then wait for this thread while this one waits for it.
        lock.unlock();
        // Everything queued after it has run once this marker has.
        on_drawing_thread([] { return true; });
        lock.lock();
        QCOMPARE(delivered, std::vector<std::uint64_t>{requested.back()});
        QCOMPARE(sizes, std::vector<QSize>{QSize(560, 315)});
    }

    // A previewer that goes away (its dialog closed) delivers nothing after: what a delivery would
    // reach (the window, the hand-off) may be gone with it.
    void a_previewer_gone_delivers_nothing() {
        // Atomic because a callback may count on another thread. It is declared outside the block,
        // so it outlives the hold and the previewer.
        std::atomic<int> deliveries{0};
        {
            DrawingThreadHold hold;
            // Held by pointer so that it can be destroyed at a chosen moment, while the hold still
            // blocks the thread.
            auto previewer = std::make_unique<TitlePreviewer>();
            TitlePreviewRequest request = request_for(QString(), u"色"_s);
            request.fit = {160, 90};
            previewer->request(request, [&deliveries](std::uint64_t, TitlePreview) { ++deliveries; });
            // The request is still queued at this point. Its turn comes only after the hold ends,
            // when the previewer is already gone.
            previewer.reset();
        }
        // Everything queued before it has run once this marker has.
        on_drawing_thread([] { return true; });
        QCOMPARE(deliveries.load(), 0);
    }
};

QTEST_MAIN(TestTitlePreview)
#include "tst_title_preview.moc"
