#include "wheel_anywhere_body.h"

#include "shell/wheel_proof.h"

#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QPointF>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Sees every wheel event of the program before its widget does. Qt hands one turn of the wheel to
// several widgets (from the one under the pointer up to its parents, or on to a scroll area's
// scroll bar); they all carry the same time stamp, place and amount, so the turn scrolls once.
class WheelBinding : public QObject {
public:
    explicit WheelBinding(WheelAnywhereBody* body) : QObject(body), m_body(body) {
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
    WheelAnywhereBody* m_body;
    Turn m_last_turn;
};

} // namespace

WheelAnywhereBody::WheelAnywhereBody(QWidget* window) : ScrollBody(window) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // on_canvas_configure sizes the content frame.
    setWidgetResizable(false);
    content()->installEventFilter(this);
    // Only the binding scrolls the canvas; the scroll area's own wheel handling would add to it.
    viewport()->installEventFilter(this);
    verticalScrollBar()->installEventFilter(this);
    m_wheel_binding = new WheelBinding(this);
}

WheelAnywhereBody::~WheelAnywhereBody() {
    // Gone before the widgets, so no wheel event reaches a body half torn down.
    delete m_wheel_binding;
}

void WheelAnywhereBody::on_canvas_configure() {
    QFrame* frame = content();
    const int width = viewport()->width();
    const QLayout* layout = frame->layout();
    int height = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                       : frame->sizeHint().height();
    height = std::max(height, frame->minimumSizeHint().height());
    if (frame->size() != QSize(width, height))
        frame->resize(width, height);
}

int WheelAnywhereBody::unit() const {
    return std::max(1, viewport()->height() / 10);
}

void WheelAnywhereBody::on_mousewheel(int delta) {
    // A turn the other way starts afresh, so steps left from before do not swallow its beginning.
    if ((m_wheel_rest < 0 && delta > 0) || (m_wheel_rest > 0 && delta < 0))
        m_wheel_rest = 0;
    const int total = m_wheel_rest + delta;
    const int units = -total / 120; // C++ division truncates toward zero
    m_wheel_rest = total % 120;
    if (units != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + units * unit());
}

void WheelAnywhereBody::resizeEvent(QResizeEvent* event) {
    ScrollBody::resizeEvent(event);
    verticalScrollBar()->setSingleStep(unit());
    on_canvas_configure();
}

bool WheelAnywhereBody::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && (watched == viewport() || watched == verticalScrollBar())) {
        event->accept();
        return true;
    }
    if (watched == content() && event->type() == QEvent::LayoutRequest) {
        const bool handled = ScrollBody::eventFilter(watched, event);
        on_canvas_configure();
        return handled;
    }
    return ScrollBody::eventFilter(watched, event);
}
