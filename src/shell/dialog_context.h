#pragma once

#include "core/run_context.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// What a subsystem's dialog shares with the application: the context of the runs it starts, and
// the window side on top. Only `run` crosses to a worker. The main window is a QPointer: it is
// gone once the user closed it.
struct DialogContext {
    RunContext run;
    QPointer<QWidget> main_window; // UI thread
    bool* picker_active = nullptr; // UI thread
    std::function<void()> update_ai_status_display; // UI thread
    std::function<void(QWidget*)> wizard_closed;    // UI thread: frees the dialog lock, destroys it
};
