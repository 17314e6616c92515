#include "stay_on_top.h"

#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {

// The number of runs under way for one main window lives on the window itself, so it goes with it.
constexpr char run_count_property[] = "tandrel_posting_runs";

int run_count(const QWidget* main_window) {
    return main_window->property(run_count_property).toInt();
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
    const int runs = run_count(main_window);
    main_window->setProperty(run_count_property, runs + 1);
    if (runs == 0)
        set_stay_on_top(main_window, true);
}

void posting_run_ended(QWidget* main_window) {
    if (!main_window)
        return;
    const int runs = run_count(main_window);
    if (runs <= 0)
        return;
    main_window->setProperty(run_count_property, runs - 1);
    if (runs == 1)
        set_stay_on_top(main_window, false);
}

bool is_stay_on_top(const QWidget* window) {
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}
