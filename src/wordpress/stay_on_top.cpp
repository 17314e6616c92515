#include "stay_on_top.h"

#include <QObject>
#include <QWidget>
#include <QWindow>

namespace {

// The number of runs under way for one main window; lives and dies with it.
class PostingRunCount : public QObject {
public:
    using QObject::QObject;
    int runs = 0;
};

PostingRunCount* run_count(QWidget* main_window) {
    auto* count = main_window->findChild<PostingRunCount*>(QString(), Qt::FindDirectChildrenOnly);
    return count ? count : new PostingRunCount(main_window);
}

void set_stay_on_top(QWidget* window, bool on) {
    const Qt::WindowFlags flags = window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on);
    // QWidget::setWindowFlags would hide and re-create a shown window (and any box it owns);
    // the native window takes the flag as it is.
    window->overrideWindowFlags(flags);
    if (QWindow* native = window->windowHandle())
        native->setFlags(flags);
}

} // namespace

void posting_run_started(QWidget* main_window) {
    if (!main_window)
        return;
    if (run_count(main_window)->runs++ == 0)
        set_stay_on_top(main_window, true);
}

void posting_run_ended(QWidget* main_window) {
    if (!main_window)
        return;
    PostingRunCount* count = run_count(main_window);
    if (count->runs > 0 && --count->runs == 0)
        set_stay_on_top(main_window, false);
}

bool is_stay_on_top(const QWidget* window) {
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}
