#include "title_preview.h"

#include "drawing_thread.h"
#include "picture_file.h"
#include "title_font.h"
#include "title_overlay.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// What the drawing thread keeps between previews: the last picture read and the last sample made.
struct PictureCache {
    QString path;
    QDateTime modified;
    qint64 bytes = -1;
    QImage picture; // RGB32 or ARGB32; null when the file could not be read
    QString error;
    QImage sample;
};

// A soft grey gradient from top to bottom: no colour of its own that would flatter or hide a banner.
QImage neutral_sample(QSize size) {
    QImage sample(size, QImage::Format_RGB32);
    if (sample.isNull())
        return sample;
    for (int y = 0; y < size.height(); ++y) {
        const int shade = 0x9a - (0x9a - 0x5f) * y / std::max(1, size.height() - 1);
        const QRgb pixel = qRgb(shade, shade + 4, shade + 10);
        std::fill_n(reinterpret_cast<QRgb*>(sample.scanLine(y)), size.width(), pixel);
    }
    return sample;
}

QSize bounded_sample_size(QSize size) {
    return {std::clamp(size.width(), 1, max_sample_side), std::clamp(size.height(), 1, max_sample_side)};
}

// The picture at `path` in a format the title is drawn on, read again only when the file changed.
const QImage& cached_picture(PictureCache& cache, const QString& path, QString& error) {
    const QFileInfo file(path);
    const QDateTime modified = file.lastModified();
    const qint64 bytes = file.size();
    if (path != cache.path || modified != cache.modified || bytes != cache.bytes) {
        cache.path = path;
        cache.modified = modified;
        cache.bytes = bytes;
        cache.error.clear();
        // Read as the real thumbnail is.
        PictureRead read = read_picture(path);
        cache.picture = std::move(read.image);
        if (cache.picture.isNull())
            cache.error = QStringLiteral("画像を読み込めません (%1): %2").arg(file.fileName(), read.error);
        else if (cache.picture.format() != QImage::Format_RGB32 &&
                 cache.picture.format() != QImage::Format_ARGB32)
            cache.picture.convertTo(QImage::Format_ARGB32);
    }
    error = cache.error;
    return cache.picture;
}

// RGB32 with the colour values as they stand, as the real thumbnail drops its alpha channel.
QImage without_alpha(const QImage& image) {
    QImage opaque(image.size(), QImage::Format_RGB32);
    if (opaque.isNull())
        return opaque;
    for (int y = 0; y < image.height(); ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* target = reinterpret_cast<QRgb*>(opaque.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            target[x] = source[x] | 0xFF000000u;
    }
    return opaque;
}

TitlePreview make_preview(const TitlePreviewRequest& request, PictureCache& cache,
                          const std::function<bool()>& stale) {
    TitlePreview preview;
    QImage source;
    if (!request.picture_path.isEmpty())
        source = cached_picture(cache, request.picture_path, preview.problem);
    if (source.isNull()) {
        const QSize size = bounded_sample_size(request.sample_size);
        if (cache.sample.size() != size)
            cache.sample = neutral_sample(size);
        source = cache.sample;
        preview.sample = true;
    }
    preview.full_size = source.size();
    if (source.isNull() || stale())
        return preview;

    QImage drawn = source;
    if (!request.title.isEmpty()) {
        const TitleStyleResult style =
            title_style(request.text_colour, request.banner_colour, request.transparent);
        QString error = style.error;
        if (style.style)
            error = draw_title_in_memory(drawn, request.title, *style.style, request.font_candidates)
                        .value_or(QString());
        if (!error.isEmpty()) {
            preview.problem = QStringLiteral("タイトルを描けません: %1").arg(error);
            drawn = source;
        }
        if (stale())
            return preview;
    }
    const QSize fitted = request.fit.isEmpty() ? drawn.size() : fitted_size(drawn.size(), request.fit);
    preview.picture = fitted == drawn.size() ? without_alpha(drawn) : reduce_image(drawn, fitted);
    return preview;
}

} // namespace

QSize fitted_size(QSize image, QSize box) {
    if (image.isEmpty() || box.isEmpty())
        return image;
    QSize fitted = image.scaled(box, Qt::KeepAspectRatio);
    if (fitted.width() > image.width() || fitted.height() > image.height())
        return image;
    return fitted.expandedTo(QSize(1, 1));
}

QImage reduce_image(const QImage& image, QSize size) {
    QImage source = image;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32)
        source.convertTo(QImage::Format_ARGB32);
    const int sw = source.width();
    const int sh = source.height();
    const int dw = std::clamp(size.width(), 1, std::max(1, sw));
    const int dh = std::clamp(size.height(), 1, std::max(1, sh));
    QImage reduced(dw, dh, QImage::Format_RGB32);
    if (source.isNull() || reduced.isNull())
        return reduced;
    // Each target pixel averages the source pixels of its cell; the cells tile the source exactly.
    std::vector<int> column_start(dw + 1);
    for (int x = 0; x <= dw; ++x)
        column_start[x] = int(qint64(x) * sw / dw);
    std::vector<quint32> sums(std::size_t(dw) * 3);
    for (int y = 0; y < dh; ++y) {
        const int row_begin = int(qint64(y) * sh / dh);
        const int row_end = int(qint64(y + 1) * sh / dh);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int row = row_begin; row < row_end; ++row) {
            const auto* pixels = reinterpret_cast<const QRgb*>(source.constScanLine(row));
            for (int x = 0; x < dw; ++x) {
                quint32* sum = &sums[std::size_t(x) * 3];
                for (int column = column_start[x]; column < column_start[x + 1]; ++column) {
                    const QRgb pixel = pixels[column];
                    sum[0] += qRed(pixel);
                    sum[1] += qGreen(pixel);
                    sum[2] += qBlue(pixel);
                }
            }
        }
        auto* target = reinterpret_cast<QRgb*>(reduced.scanLine(y));
        for (int x = 0; x < dw; ++x) {
            const quint32 count =
                quint32(row_end - row_begin) * quint32(column_start[x + 1] - column_start[x]);
            const quint32* sum = &sums[std::size_t(x) * 3];
            target[x] = qRgb(int((sum[0] + count / 2) / count), int((sum[1] + count / 2) / count),
                             int((sum[2] + count / 2) / count));
        }
    }
    return reduced;
}

TitlePreview make_title_preview(const TitlePreviewRequest& request) {
    PictureCache cache;
    return make_preview(request, cache, [] { return false; });
}

TitlePreview draw_title_preview_now(const TitlePreviewRequest& request) {
    TitlePreview preview;
    on_drawing_thread([&] {
        preview = make_title_preview(request);
        return true;
    });
    return preview;
}

struct TitlePreviewer::State {
    std::atomic<std::uint64_t> latest{0};
    PictureCache cache; // drawing thread only
    // Held while a preview is delivered, so that the previewer's owner never goes away in the
    // middle of a delivery (and with it what the delivery reaches: its window, the hand-off).
    std::mutex delivering;
    bool closed = false; // under `delivering`
};

TitlePreviewer::TitlePreviewer() : m_state(std::make_shared<State>()) {}

TitlePreviewer::~TitlePreviewer() {
    const std::lock_guard lock(m_state->delivering);
    m_state->closed = true;
    ++m_state->latest; // whatever is being drawn is stale now
}

std::uint64_t TitlePreviewer::request(TitlePreviewRequest request, Deliver deliver) {
    const std::uint64_t generation = ++m_state->latest;
    // The state outlives the previewer while a task still holds it.
    post_to_drawing_thread(
        [state = m_state, generation, request = std::move(request), deliver = std::move(deliver)] {
            const auto stale = [&state, generation] { return state->latest.load() != generation; };
            if (stale())
                return;
            TitlePreview preview = make_preview(request, state->cache, stale);
            const std::lock_guard lock(state->delivering);
            if (!state->closed && !stale() && deliver)
                deliver(generation, std::move(preview));
        });
    return generation;
}

bool TitlePreviewer::is_latest(std::uint64_t generation) const {
    return m_state->latest.load() == generation;
}
