#pragma once

#include "core/log_sink.h"

#include <QPointer>
#include <QStringList>

#include <set>

class HandOff;
class QPlainTextEdit;
class QThread;

namespace platform {
class Clock;
}

// The activity log: "[HH:MM:SS] message" lines in the main window's log view. `log` may be called
// from any thread; the time is taken at the call. Lines logged before the view exists are kept
// and shown when it is attached.
class ActivityLog {
public:
    ActivityLog(HandOff& hand_off, const platform::Clock& clock);

    void log(const QString& message);
    LogFn sink();

    // UI thread.
    void attach_view(QPlainTextEdit* view);

    // "[HH:MM:SS] message", local time.
    QString format_line(const QString& message) const;

private:
    // now: before returning, so that a line logged on the UI thread shows at once.
    enum class Paint { now, later };
    void append_now(const QStringList& lines, Paint paint);
    void keep_glyphs_of_shown_lines();

    HandOff& m_hand_off;
    const platform::Clock& m_clock;
    QThread* m_ui_thread;
    QPointer<QPlainTextEdit> m_view;
    QStringList m_early_lines;   // arrived before a view was attached; UI thread only
    std::set<int> m_glyphs_kept; // numbers of the lines whose layouts keep their glyphs
};
