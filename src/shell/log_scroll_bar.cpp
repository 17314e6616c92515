#include "log_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

LogScrollBar::LogScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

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
            value() == minimum(), value() == maximum()};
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

void LogScrollBar::paintEvent(QPaintEvent* event) {
    m_painted = look();
    QScrollBar::paintEvent(event);
}
