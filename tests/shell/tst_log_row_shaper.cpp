#include "shell/log_row_shaper.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

namespace {

const QColor background(0x1e, 0x1e, 0x1e);
const QColor foreground(0xd4, 0xd4, 0xd4);

QImage blank() {
    QImage image(900, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    return image;
}

// The row as one text laid out whole: what the log painted before it shaped rows in pieces.
QImage drawn_whole(const QString& line, const QFont& font) {
    QTextLayout layout(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine().setLineWidth(1e9);
    layout.endLayout();
    QImage image = blank();
    QPainter painter(&image);
    painter.setPen(foreground);
    layout.draw(&painter, QPointF(4, 10));
    return image;
}

QImage drawn_shaped(LogRowShaper& shaper, const QString& line) {
    QImage image = blank();
    QPainter painter(&image);
    painter.setPen(foreground);
    shaper.shape(line).draw(painter, QPointF(4, 10));
    return image;
}

bool anything_drawn(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                return true;
    return false;
}

} // namespace

class TestLogRowShaper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Symbols are shaped apart and reused, yet the row comes out pixel for pixel as the whole
    // line laid out in one go: same glyphs, same places, same baseline. (Not for a symbol that
    // Japanese fonts also draw, such as ⚠ right after Japanese text: laid out whole, Qt takes the
    // neighbour's font for it; shaped apart, it looks the same wherever it stands.)
    void a_row_looks_as_the_line_laid_out_whole_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("no symbol") << QStringLiteral("[12:00:00] 記事 articles_1.txt を投稿しました");
        QTest::newRow("emoji after the time")
            << QStringLiteral("[12:00:00] 📝 [WP] 記事 articles_1.txt を確認しました (ID: 7)");
        QTest::newRow("symbols with a variation selector and in a row")
            << QStringLiteral("[12:00:00] ⚠️ ID:3 ✅✅ 本文が短すぎます（12文字）🎨");
        QTest::newRow("joined emoji, skin tone and a flag")
            << QStringLiteral("👩‍👩‍👧 👍🏽 🇯🇵 完了");
        QTest::newRow("keycap") << QStringLiteral("1️⃣ 2️⃣ 手順");
        QTest::newRow("symbol at both ends") << QStringLiteral("✅ ok ✅");
        QTest::newRow("symbol between Japanese") << QStringLiteral("記事 ✅ 保存");
        QTest::newRow("only a symbol") << QStringLiteral("🚀");
        QTest::newRow("right-to-left text, shaped whole")
            << QStringLiteral("[12:00:00] ✅ مرحبا بالعالم 123 done");
        QTest::newRow("direction mark, shaped whole") << QStringLiteral("✅ abc \u202Edef\u202C ✅");
        QTest::newRow("tab, shaped whole") << QStringLiteral("✅\tタブ\t✅");
        QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) + QStringLiteral(" ✅ x");
        QTest::newRow("empty") << QString();
    }
    void a_row_looks_as_the_line_laid_out_whole() {
        QFETCH(QString, line);
        const QFont font = QGuiApplication::font();
        LogRowShaper shaper(font);
        // Twice: the second time the symbols come from the shaper's cache.
        for (int round = 0; round < 2; ++round) {
            const QImage shaped = drawn_shaped(shaper, line);
            QCOMPARE(shaped, drawn_whole(line, font));
            QCOMPARE(anything_drawn(shaped), !line.isEmpty());
        }
    }

    void width_and_height_are_the_whole_lines() {
        const QFont font = QGuiApplication::font();
        LogRowShaper shaper(font);
        const QString line = QStringLiteral("[12:00:00] ✅ 記事を保存しました 🎨");
        QTextLayout layout(line, font);
        layout.beginLayout();
        QTextLine whole = layout.createLine();
        whole.setLineWidth(1e9);
        layout.endLayout();
        const ShapedRow row = shaper.shape(line);
        QCOMPARE(row.width(), whole.horizontalAdvance());
        QCOMPARE(row.height(), whole.ascent() + whole.descent());
    }

    // After a change of font the symbols are shaped in the new one.
    void a_new_font_drops_the_shaped_symbols() {
        QFont small = QGuiApplication::font();
        small.setPointSize(9);
        QFont large = small;
        large.setPointSize(20);
        LogRowShaper shaper(small);
        const QString line = QStringLiteral("✅ 完了");
        const qreal small_width = shaper.shape(line).width();
        shaper.set_font(large);
        QCOMPARE(drawn_shaped(shaper, line), drawn_whole(line, large));
        QVERIFY(shaper.shape(line).width() > small_width);
    }
};

QTEST_MAIN(TestLogRowShaper)
#include "tst_log_row_shaper.moc"
