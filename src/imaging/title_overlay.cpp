#include "title_overlay.h"

#include "drawing_thread.h"
#include "picture_file.h"
#include "png_writer.h"
#include "title_font.h"
#include "title_layout.h"

#include "core/settings_store.h"
#include "platform/atomic_file.h"

#include <QBuffer>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

constexpr int semi_transparent_alpha = 120;
constexpr int opaque_alpha = 255;
// Below the 96 rows from which Qt's raster engine splits a fill across its thread pool.
constexpr int banner_band_rows = 64;

// "#rrggbb" only, as the colour choosers store it; `name` says which colour in the error.
std::optional<QColor> read_colour(const QString& text, const QString& name, QString& error) {
    static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!form.match(text).hasMatch()) {
        error = QStringLiteral("%1 \"%2\" is not a colour of the form #rrggbb").arg(name, text);
        return std::nullopt;
    }
    return QColor::fromString(text);
}

TitleStyleResult style_of(const QString& text_colour, const QString& banner_colour, bool transparent,
                          const QString& text_name, const QString& banner_name) {
    TitleStyleResult result;
    const std::optional<QColor> text = read_colour(text_colour, text_name, result.error);
    if (!text)
        return result;
    std::optional<QColor> banner = read_colour(banner_colour, banner_name, result.error);
    if (!banner)
        return result;
    banner->setAlpha(transparent ? semi_transparent_alpha : opaque_alpha);
    result.style = TitleStyle{*text, *banner};
    return result;
}

// Porter-Duff source-over of the premultiplied layer onto the straight-alpha image, at `origin`.
// Pixels the layer leaves transparent keep every channel as it was, colour under alpha 0 included.
void composite_over(QImage& image, const QImage& layer, QPoint origin) {
    for (int row = 0; row < layer.height(); ++row) {
        const auto* source = reinterpret_cast<const QRgb*>(layer.constScanLine(row));
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(origin.y() + row)) + origin.x();
        for (int column = 0; column < layer.width(); ++column) {
            const QRgb s = source[column];
            const int sa = qAlpha(s);
            if (sa == 0)
                continue;
            if (sa == 255) {
                target[column] = s;
                continue;
            }
            const QRgb d = target[column];
            const int da = qAlpha(d);
            // Both sides scaled by 255 * 255: out = (src * sa + dst * da * (1 - sa)) / out_alpha.
            const int under = da * (255 - sa);
            const int out_alpha = sa * 255 + under;
            const auto mix = [&](int premultiplied, int straight) {
                return (premultiplied * 65025 + straight * under + out_alpha / 2) / out_alpha;
            };
            target[column] = qRgba(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)), mix(qBlue(s), qBlue(d)),
                                   (out_alpha + 127) / 255);
        }
    }
}

bool draw_title_here(const SettingsStore& settings, const LogFn& log, const QString& image_path,
                     const QString& title, const QStringList& font_candidates) {
    auto fail = [&log](const QString& error) {
        log(QStringLiteral("❌ 合成失敗: %1").arg(error));
        return false;
    };

    PictureRead read = read_picture(image_path);
    if (read.image.isNull())
        return fail(QStringLiteral("%1: %2").arg(QFileInfo(image_path).fileName(), read.error));
    QImage image = std::move(read.image);

    const TitleStyleResult style = title_style(settings);
    if (!style.style)
        return fail(style.error);
    if (const std::optional<QString> error =
            draw_title_in_memory(image, title, *style.style, font_candidates))
        return fail(*error);

    // Thumbnails are PNG files; encoding them is most of the work, so they get the fast encoder.
    const QByteArray format = QFileInfo(image_path).suffix().toLower().toLatin1();
    QByteArray encoded;
    if (format == "png") {
        encoded = encode_opaque_png(image);
        if (encoded.isEmpty())
            return fail(QStringLiteral("not enough memory to encode a %1 x %2 PNG")
                            .arg(image.width())
                            .arg(image.height()));
    } else {
        image.convertTo(QImage::Format_RGB32); // drops alpha; colour values stay as they are
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (!writer.write(image))
            return fail(QStringLiteral("%1: %2").arg(QFileInfo(image_path).fileName(), writer.errorString()));
    }
    if (const std::optional<QString> error = platform::write_file_atomically(image_path, encoded))
        return fail(*error);

    log(QStringLiteral("🎨 半透明合成完了 (Alpha: %1)").arg(style.style->banner.alpha()));
    return true;
}

} // namespace

TitleStyleResult title_style(const QString& text_colour, const QString& banner_colour, bool transparent) {
    return style_of(text_colour, banner_colour, transparent, QStringLiteral("the text colour"),
                    QStringLiteral("the banner colour"));
}

TitleStyleResult title_style(const SettingsStore& settings) {
    return style_of(settings.text("TEXT_COLOR", QStringLiteral("#ffffff")),
                    settings.text("BG_COLOR", QStringLiteral("#000000")),
                    settings.flag("BG_TRANSPARENT", false), QStringLiteral("TEXT_COLOR"),
                    QStringLiteral("BG_COLOR"));
}

std::optional<QString> draw_title_in_memory(QImage& image, const QString& title, const TitleStyle& style,
                                            const QStringList& font_candidates) {
    if (image.isNull())
        return QStringLiteral("the image is empty");
    // Opaque pictures stay RGB32: its alpha is always 255, which the compositing below reads as
    // such. Qt's conversion of a large image would go through its shared GUI thread pool.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) {
        const QSize size = image.size();
        image.convertTo(QImage::Format_ARGB32);
        if (image.isNull())
            return QStringLiteral("not enough memory for a %1 x %2 image")
                .arg(size.width())
                .arg(size.height());
    }

    TitleLayout layout;
    on_text_thread([&] {
        const TitleFont font = choose_title_font(font_candidates, title_font_pixel_size(image.height()));
        layout = layout_title(title, font.font, image.size());
    });

    // The overlay layer is transparent outside what the banner and the glyphs cover, so only that
    // part of it is drawn and composited.
    const QRect region = layout.covered_pixels().intersected(image.rect());
    if (region.isEmpty())
        return std::nullopt;
    QImage layer(region.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return QStringLiteral("not enough memory for the overlay layer");
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.translate(-region.topLeft());
    // Qt hands a rectangle fill of many rows to its shared GUI thread pool, which the window's
    // own painting waits on too; filled in bands of fewer rows, the banner stays on this thread.
    const QRect banner_pixels = layout.banner_pixels();
    for (int top = banner_pixels.top(); top <= banner_pixels.bottom(); top += banner_band_rows)
        painter.fillRect(QRect(banner_pixels.left(), top, banner_pixels.width(),
                               std::min(banner_band_rows, banner_pixels.bottom() + 1 - top)),
                         style.banner);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const TitleLine& line : layout.lines)
        painter.fillPath(line.glyphs.translated(line.x, line.y), style.text);
    painter.end();
    composite_over(image, layer, region.topLeft());
    return std::nullopt;
}

bool draw_title_on_image(const SettingsStore& settings, const LogFn& log, const QString& image_path,
                         const QString& title) {
    return draw_title_on_image(settings, log, image_path, title, title_font_candidates());
}

bool draw_title_on_image(const SettingsStore& settings, const LogFn& log, const QString& image_path,
                         const QString& title, const QStringList& font_candidates) {
    return on_drawing_thread(
        [&] { return draw_title_here(settings, log, image_path, title, font_candidates); });
}
