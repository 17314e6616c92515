/*
 * Watches a widget through an event filter until its first paint event, then queues the work for
 * the event loop.
 */
#include "after_first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* widget, std::function<void()> work) : QObject(widget), m_work(std::move(work)) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_work) {
            watched->removeEventFilter(this);
            // Dropped if the widget is destroyed first; the exchange leaves m_work empty, so a
            // further paint cannot queue it again.
            QTimer::singleShot(0, watched, std::exchange(m_work, {}));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

} // namespace

void after_first_paint(QWidget* widget, std::function<void()> work) {
    new FirstPaintWatch(widget, std::move(work));
}
