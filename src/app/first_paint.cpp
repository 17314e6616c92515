/*
 * Holds work back until a window has painted once, using an event filter that removes itself at
 * the first paint. The filter is also the timer's context object, so destroying it cancels the
 * work at either stage.
 */
#include "first_paint.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(std::function<void()> then) : m_then(std::move(then)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_then) {
            watched->removeEventFilter(this);
            // A zero timer fires once this paint and the rest of its frame are done.
            QTimer::singleShot(0, this, [then = std::move(m_then)] { then(); });
            // A moved-from std::function is in an unspecified state; clearing it makes the m_then
            // test reliable.
            m_then = nullptr;
        }
        // The base returns false, so the paint still reaches the window.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_then;
};

} // namespace

std::unique_ptr<QObject> after_first_paint(QWidget* window, std::function<void()> then) {
    auto watcher = std::make_unique<FirstPaintWatcher>(std::move(then));
    window->installEventFilter(watcher.get());
    return watcher;
}
