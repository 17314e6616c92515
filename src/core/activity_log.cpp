/*
 * Stamps each message with the local time, then appends it directly on the UI thread or posts it
 * through the hand-off, whose appender adds to the same lines.
 */
#include "activity_log.h"

#include "hand_off.h"

#include "platform/clock.h"
#include "platform/local_time.h"

#include <QCoreApplication>
#include <QThread>

// The application object must already exist, since its thread is taken as the UI thread.
ActivityLog::ActivityLog(HandOff& hand_off, const platform::Clock& clock)
    : m_hand_off(hand_off), m_clock(clock), m_ui_thread(QCoreApplication::instance()->thread()) {
    m_hand_off.set_log_appender(
        [this](std::span<const LoggedMessage> messages) { m_lines.append(messages); });
}

// Local time, seconds since midnight.
int ActivityLog::time_of_day() const {
    return platform::local_time_of_day(m_clock.now());
}

void ActivityLog::log(const QString& message) {
    LoggedMessage logged{time_of_day(), message};
    if (QThread::currentThread() != m_ui_thread) {
        m_hand_off.post_log_message(std::move(logged));
        return;
    }
    m_lines.append({&logged, 1});
}

LogFn ActivityLog::sink() {
    // Captures this log by pointer, so it must outlive every copy.
    return [this](const QString& message) { log(message); };
}
