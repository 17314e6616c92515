#pragma once

#include "log_lines.h"
#include "log_sink.h"

class HandOff;
class QThread;

namespace platform {
class Clock;
}

// The activity log: "[HH:MM:SS] message" lines, kept in a list model that the main window's view
// shows. `log` may be called from any thread; the time is taken at the call. On the UI thread the
// line is added before `log` returns (a view over the model paints it then); from a worker it is
// handed to the UI thread, in order with the worker's other updates.
class ActivityLog {
public:
    ActivityLog(HandOff& hand_off, const platform::Clock& clock);

    void log(const QString& message);
    LogFn sink();

    // UI thread.
    LogLines& lines() { return m_lines; }

private:
    int time_of_day() const;

    HandOff& m_hand_off;
    const platform::Clock& m_clock;
    QThread* m_ui_thread;
    LogLines m_lines;
};
