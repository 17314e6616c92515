#include "scrollable_body.h"

#include <QApplication>
#include <QLayout>
#include <QPointF>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

bool is_wheel_proof(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (widget->property("wheel_proof").toBool())
            return true;
    return false;
}

// Sees every wheel event of the program before its widget does. Qt hands one turn of the wheel to
// several widgets (from the one under the pointer up to its parents, or on to a scroll area's
// scroll bar); they all carry the same time stamp, place and amount, so the turn scrolls once.
class WheelBinding : public QObject {
public:
    explicit WheelBinding(ScrollableBody* body) : QObject(body), m_body(body) {
        QApplication::instance()->installEventFilter(this);
    }
    ~WheelBinding() override { QApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const Turn turn{wheel->timestamp(), wheel->globalPosition(), wheel->angleDelta()};
        if (turn == m_last_turn)
            return false;
        // A wheel-proof picker stops the wheel before any other handler.
        if (is_wheel_proof(static_cast<QWidget*>(watched)))
            return false;
        m_last_turn = turn;
        m_body->on_mousewheel(wheel->angleDelta().y());
        return false; // the widget still does its own part
    }

private:
    struct Turn {
        quint64 timestamp = 0;
        QPointF global_position{-1e9, -1e9};
        QPoint angle;
        bool operator==(const Turn&) const = default;
    };
    ScrollableBody* m_body;
    Turn m_last_turn;
};

} // namespace

ScrollableBody::ScrollableBody(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWidgetResizable(false);
    auto* frame = new QWidget;
    setWidget(frame);
    frame->installEventFilter(this);
    // Only the binding scrolls the canvas; the scroll area's own wheel handling would add to it.
    viewport()->installEventFilter(this);
    verticalScrollBar()->installEventFilter(this);
    m_wheel_binding = new WheelBinding(this);
}

ScrollableBody::~ScrollableBody() {
    // Gone before the widgets, so no wheel event reaches a body half torn down.
    delete m_wheel_binding;
}

void ScrollableBody::on_canvas_configure() {
    QWidget* frame = inner();
    const int width = viewport()->width();
    const QLayout* layout = frame->layout();
    int height = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                       : frame->sizeHint().height();
    height = std::max(height, frame->minimumSizeHint().height());
    if (frame->size() != QSize(width, height))
        frame->resize(width, height);
}

int ScrollableBody::unit() const {
    return std::max(1, viewport()->height() / 10);
}

void ScrollableBody::on_mousewheel(int delta) {
    // A turn the other way starts afresh, so steps left from before do not swallow its beginning.
    if ((m_wheel_rest < 0 && delta > 0) || (m_wheel_rest > 0 && delta < 0))
        m_wheel_rest = 0;
    const int total = m_wheel_rest + delta;
    const int units = -total / 120; // C++ division truncates toward zero
    m_wheel_rest = total % 120;
    if (units != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + units * unit());
}

void ScrollableBody::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    verticalScrollBar()->setSingleStep(unit());
    on_canvas_configure();
}

bool ScrollableBody::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && (watched == viewport() || watched == verticalScrollBar())) {
        event->accept();
        return true;
    }
    if (watched == inner() && event->type() == QEvent::LayoutRequest) {
        const bool handled = QScrollArea::eventFilter(watched, event);
        on_canvas_configure();
        return handled;
    }
    return QScrollArea::eventFilter(watched, event);
}
