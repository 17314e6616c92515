#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The thumbnail a posting run would upload, drawn in memory for a preview: the picture, with the
// title drawn by the same code and on the same thread as the real thumbnail's. Nothing is
// written to disk.

struct TitlePreviewRequest {
    QString picture_path; // the picture to show; empty: a neutral sample
    QSize sample_size;    // the sample's size, for no picture or one that cannot be read
    QString title;        // empty: no title is drawn
    QString text_colour;  // "#rrggbb"
    QString banner_colour;
    bool transparent = false;
    QSize fit; // the result is reduced to fit in it; empty: full size
    QStringList font_candidates;
};

struct TitlePreview {
    QImage picture;      // RGB32, alpha dropped as the real thumbnail's; null when nothing was made
    QSize full_size;     // the thumbnail's own size
    bool sample = false; // a neutral sample stands in for the picture
    QString problem;     // why the picture or the title is not shown as asked; empty when it is
};

// Largest side of a neutral sample; a preview need not allocate what the picture itself would.
inline constexpr int max_sample_side = 4096;

// Makes the preview on the calling thread. Call it on the drawing thread (drawing_thread.h); tests
// use draw_title_preview_now.
TitlePreview make_title_preview(const TitlePreviewRequest& request);
// Makes it on the drawing thread and waits for it.
TitlePreview draw_title_preview_now(const TitlePreviewRequest& request);

// An area-average reduction of an RGB32 or ARGB32 image to `size` (no side larger than the image's),
// RGB32, on the calling thread: Qt's smooth scaling of a large image would go through its GUI
// thread pool, which the window's painting waits on too.
QImage reduce_image(const QImage& image, QSize size);
// The largest size of `image`'s proportions that fits in `box`, never larger than `image`.
QSize fitted_size(QSize image, QSize box);

// Previews one after the other on the drawing thread, newest first in importance: a new request
// makes every older one stale. A stale request is skipped if it has not started, given up between
// its steps if it has, and never delivered. The last picture read is kept, so a change of colour
// or title does not read the file again.
class TitlePreviewer {
public:
    using Deliver = std::function<void(std::uint64_t generation, TitlePreview preview)>;

    TitlePreviewer();
    // Waits for a delivery under way; none comes after.
    ~TitlePreviewer();
    TitlePreviewer(const TitlePreviewer&) = delete;
    TitlePreviewer& operator=(const TitlePreviewer&) = delete;

    // Any thread. Returns at once with the request's generation; `deliver` runs on the drawing
    // thread with the preview, unless a newer request came first.
    std::uint64_t request(TitlePreviewRequest request, Deliver deliver);
    // Any thread: whether no request came after this generation.
    bool is_latest(std::uint64_t generation) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
