/*
 * Turns the thumbnail choice into a drawing request and shows the newest finished drawing with a
 * caption under it. A new choice and a change of width both lead to the private request step,
 * which hands the work to the previewer. The result comes back through the hand-off and is put up
 * only if its generation is still the latest. The caption is written from the stored choice as
 * well as from the drawing, so that check also keeps the two about the same thumbnail.
 */
#include "thumbnail_preview_pane.h"

#include "core/hand_off.h"
#include "imaging/swarm_requests.h"
#include "imaging/title_font.h"

#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// The size a picture of this mode would have when no file stands for it.
QSize sample_size(const ThumbnailChoice& choice) {
    if (choice.mode != QStringLiteral("ai"))
        return {1280, 720};
    // The parsed sides are wider than int, so they are clamped to 1 up to the largest int before
    // narrowing: a typed 0 gives a side of 1, not an empty picture.
    const ImageSize size = parse_image_size(choice.width, choice.height);
    const auto side = [](long long value) {
        return int(std::clamp<long long>(value, 1, std::numeric_limits<int>::max()));
    };
    return {side(size.width), side(size.height)};
}

// A label that keeps 16:9, as wide as its place.
class WideLabel : public QLabel {
public:
    using QLabel::QLabel;
    bool hasHeightForWidth() const override { return true; }
    // Whole-number arithmetic rounds down: 320 wide gives 180 high, 325 gives 182.
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return {320, 180}; }
    QSize minimumSizeHint() const override { return {160, 90}; }
};

} // namespace

TitlePreviewRequest title_preview_request(const ThumbnailChoice& choice) {
    TitlePreviewRequest request;
    // A chosen path is passed on even when no such file exists, while the default path is passed
    // only for an existing file. In "ai" mode the path stays empty.
    if (choice.mode == QStringLiteral("select"))
        request.picture_path = choice.chosen_path;
    else if (choice.mode == QStringLiteral("default") && QFileInfo(choice.default_path).isFile())
        request.picture_path = choice.default_path;
    request.sample_size = sample_size(choice);
    const bool drawn_by_the_run =
        choice.mode == QStringLiteral("select") || choice.mode == QStringLiteral("ai");
    if (choice.overlay && drawn_by_the_run)
        request.title = choice.title;
    request.text_colour = choice.text_colour;
    request.banner_colour = choice.banner_colour;
    request.transparent = choice.transparent;
    request.font_candidates = title_font_candidates();
    return request;
}

ThumbnailPreviewPane::ThumbnailPreviewPane(HandOff* hand_off, QWidget* parent)
    : QWidget(parent), m_hand_off(hand_off), m_picture(new WideLabel(this)), m_caption(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_picture->setAccessibleName(QStringLiteral("サムネイルのプレビュー"));
    m_caption->setWordWrap(true);
    m_caption->setStyleSheet(QStringLiteral("color: #555555;"));
    layout->addWidget(m_picture);
    layout->addWidget(m_caption);
}

QString ThumbnailPreviewPane::caption() const {
    return m_caption->text();
}

void ThumbnailPreviewPane::show_choice(const ThumbnailChoice& choice) {
    m_choice = choice;
    m_have_choice = true;
    request();
}

void ThumbnailPreviewPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the width matters, since the label's height follows from it.
    if (event->size().width() != event->oldSize().width())
        request();
}

void ThumbnailPreviewPane::request() {
    // Cleared before the early return below, so the pane also counts as out of date when nothing
    // can be drawn yet.
    m_up_to_date = false;
    // The drawing is asked for in device pixels: a label 320 wide on a screen with ratio 2 asks
    // for 640.
    const QSize box = m_picture->contentsRect().size() * m_picture->devicePixelRatioF();
    // Before its first layout the label has no size: a full-size picture would be wasted work.
    if (!m_have_choice || box.isEmpty())
        return;
    TitlePreviewRequest request = title_preview_request(m_choice);
    request.fit = box;
    // The hand-off runs a task only while its target, the pane, lives.
    const QPointer<QObject> target(this);
    ThumbnailPreviewPane* pane = this;
    HandOff* hand_off = m_hand_off;
    // The callback only passes the generation and the drawing on. The pane is dereferenced solely
    // inside the posted task.
    m_previewer.request(std::move(request),
                        [target, pane, hand_off](std::uint64_t generation, TitlePreview preview) {
                            hand_off->post(target, [pane, generation, preview = std::move(preview)] {
                                // Tested when the task runs, not when the drawing ends, because a
                                // newer request may have been made while the task was waiting.
                                if (pane->m_previewer.is_latest(generation))
                                    pane->put_up(preview);
                            });
                        });
}

void ThumbnailPreviewPane::put_up(const TitlePreview& preview) {
    m_shown = preview.picture;
    QPixmap pixmap = QPixmap::fromImage(preview.picture);
    // Undoes the scaling made in the request: 640 pixels at ratio 2 take up 320 units, so the
    // picture fits the label and stays sharp.
    pixmap.setDevicePixelRatio(m_picture->devicePixelRatioF());
    m_picture->setPixmap(pixmap);
    m_caption->setText(caption_for(preview));
    // Set before the signal, so a slot that asks is_up_to_date gets true.
    m_up_to_date = true;
    Q_EMIT picture_shown();
}

// The first case that applies wins: a problem hides all else, then comes the note on the untouched
// default picture, then the sample, then the file name. The size shown is the full one, not that
// of the fitted drawing.
QString ThumbnailPreviewPane::caption_for(const TitlePreview& preview) const {
    if (!preview.problem.isEmpty())
        return QStringLiteral("⚠️ ") + preview.problem;
    if (m_choice.mode == QStringLiteral("default") && m_choice.overlay)
        return QStringLiteral(
            "💡 デフォルト画像にはタイトルは入りません（サイトにある画像をそのまま使います）");
    const QString size =
        QStringLiteral("%1x%2").arg(preview.full_size.width()).arg(preview.full_size.height());
    if (preview.sample)
        return QStringLiteral("🖼 見本の画像です (%1)").arg(size);
    // The request is built again just to learn which path the mode picks, so the name follows the
    // same rule as the drawing.
    return QStringLiteral("🖼 %1 (%2)")
        .arg(QFileInfo(title_preview_request(m_choice).picture_path).fileName(), size);
}
