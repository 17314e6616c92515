#include "log_scroll_bar.h"

#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

// The flat grey of the program's themed scroll bars ("clam"): a darker trough, a handle of the
// window's grey with a dark edge, dark arrows.
const QColor trough(0xba, 0xb5, 0xab);
const QColor handle_colour(0xdc, 0xda, 0xd5);
const QColor handle_pressed(0xee, 0xeb, 0xe7);
const QColor edge(0x9e, 0x9a, 0x91);
const QColor arrow_colour(0x00, 0x00, 0x00);
const QColor arrow_disabled(0x99, 0x99, 0x99);

} // namespace

LogScrollBar::LogScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    // Every pixel is painted here: nothing behind the bar needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

LogScrollBar::Changes::Changes(QScrollBar* bar) : m_bar(dynamic_cast<LogScrollBar*>(bar)) {
    if (m_bar)
        ++m_bar->m_changes;
}

LogScrollBar::Changes::~Changes() {
    if (m_bar && --m_bar->m_changes == 0)
        m_bar->repaint_if_changed();
}

LogScrollBar::Look LogScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum(), isSliderDown(), isEnabled()};
}

void LogScrollBar::repaint_if_changed() {
    if (look() != m_painted)
        update();
}

void LogScrollBar::sliderChange(SliderChange change) {
    if (change == SliderOrientationChange)
        return QScrollBar::sliderChange(change);
    if (m_changes == 0)
        repaint_if_changed();
}

// A small solid triangle in the middle of `area`, pointing up or left, or down or right.
void LogScrollBar::paint_arrow(QPainter& painter, QRect area, bool towards_end, bool enabled) const {
    const int half = std::max(2, std::min(area.width(), area.height()) / 4);
    const QPoint centre = area.center();
    const int tip = towards_end ? half - 1 : 1 - half;
    QPolygon triangle;
    if (orientation() == Qt::Vertical) {
        triangle << QPoint(centre.x() - half, centre.y() - tip) << QPoint(centre.x() + half, centre.y() - tip)
                 << QPoint(centre.x(), centre.y() + tip);
    } else {
        triangle << QPoint(centre.x() - tip, centre.y() - half) << QPoint(centre.x() - tip, centre.y() + half)
                 << QPoint(centre.x() + tip, centre.y());
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? arrow_colour : arrow_disabled);
    painter.drawPolygon(triangle);
}

void LogScrollBar::paintEvent(QPaintEvent*) {
    m_painted = look();
    QStyleOptionSlider option;
    initStyleOption(&option);
    const auto area = [this, &option](QStyle::SubControl control) {
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
    };
    QPainter painter(this);
    painter.fillRect(rect(), trough);
    // A raised box: an edge, then the face (filled rectangles only).
    const auto box = [&painter](const QRect& r, const QColor& face) {
        painter.fillRect(r, edge);
        painter.fillRect(r.adjusted(1, 1, -1, -1), face);
    };
    if (maximum() > minimum())
        box(area(QStyle::SC_ScrollBarSlider), isSliderDown() ? handle_pressed : handle_colour);
    const bool enabled = isEnabled() && maximum() > minimum();
    const QRect back = area(QStyle::SC_ScrollBarSubLine);
    const QRect forward = area(QStyle::SC_ScrollBarAddLine);
    box(back, handle_colour);
    box(forward, handle_colour);
    paint_arrow(painter, back, false, enabled && value() > minimum());
    paint_arrow(painter, forward, true, enabled && value() < maximum());
}
