/*
 * Stamps messages with the time and shows them in a text view. Calls on the UI thread append
 * directly; others post the finished line to the hand-off, whose appender, set in the constructor,
 * leads back to append_now. Until a view is attached, lines collect in m_early_lines.
 */
#include "activity_log.h"

#include "hand_off.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>

#include <utility>

// The application object must exist by now, since its thread is taken as the UI thread. The
// appender captures `this`, so it must not be called once the log is gone.
ActivityLog::ActivityLog(HandOff& hand_off, const platform::Clock& clock)
    : m_hand_off(hand_off), m_clock(clock), m_ui_thread(QCoreApplication::instance()->thread()) {
    m_hand_off.set_log_appender([this](const QStringList& lines) { append_now(lines); });
}

QString ActivityLog::format_line(const QString& message) const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now().time_since_epoch());
    const QString time = QDateTime::fromMSecsSinceEpoch(ms.count()).toString(QStringLiteral("HH:mm:ss"));
    return QStringLiteral("[%1] %2").arg(time, message);
}

void ActivityLog::log(const QString& message) {
    // Stamped before the thread check, so a posted line carries the time it was logged.
    QString line = format_line(message);
    if (QThread::currentThread() != m_ui_thread) {
        m_hand_off.post_log_line(std::move(line));
        return;
    }
    append_now({line});
}

LogFn ActivityLog::sink() {
    return [this](const QString& message) { log(message); };
}

void ActivityLog::attach_view(QPlainTextEdit* view) {
    m_view = view;
    if (!m_early_lines.isEmpty())
        append_now(std::exchange(m_early_lines, {}));
}

// One append for a whole burst: each append costs a layout pass.
void ActivityLog::append_now(const QStringList& lines) {
    if (!m_view) {
        m_early_lines += lines;
        return;
    }
    m_view->appendPlainText(lines.join(QLatin1Char('\n')));
    QScrollBar* bar = m_view->verticalScrollBar();
    bar->setValue(bar->maximum());
    // repaint() paints at once, so the lines show even while the UI thread is too busy to return
    // to its event loop.
    m_view->viewport()->repaint();
}
