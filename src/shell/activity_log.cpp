#include "activity_log.h"

#include "core/hand_off.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

#include <utility>

ActivityLog::ActivityLog(HandOff& hand_off, const platform::Clock& clock)
    : m_hand_off(hand_off), m_clock(clock), m_ui_thread(QCoreApplication::instance()->thread()) {
    // Lines handed over by workers come in pieces; the view paints them once the drain lets the
    // event loop run, not after each piece.
    m_hand_off.set_log_appender([this](const QStringList& lines) { append_now(lines, Paint::later); });
}

QString ActivityLog::format_line(const QString& message) const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now().time_since_epoch());
    const QString time = QDateTime::fromMSecsSinceEpoch(ms.count()).toString(QStringLiteral("HH:mm:ss"));
    return QStringLiteral("[%1] %2").arg(time, message);
}

void ActivityLog::log(const QString& message) {
    QString line = format_line(message);
    if (QThread::currentThread() != m_ui_thread) {
        m_hand_off.post_log_line(std::move(line));
        return;
    }
    append_now({line}, Paint::now);
}

LogFn ActivityLog::sink() {
    return [this](const QString& message) { log(message); };
}

void ActivityLog::attach_view(QPlainTextEdit* view) {
    m_view = view;
    // The log is only appended to; an undo history would keep a second copy of every line.
    m_view->setUndoRedoEnabled(false);
    if (!m_early_lines.isEmpty())
        append_now(std::exchange(m_early_lines, {}), Paint::now);
}

// One append for a whole burst: each append costs a layout pass.
void ActivityLog::append_now(const QStringList& lines, Paint paint) {
    if (!m_view) {
        m_early_lines += lines;
        return;
    }
    m_view->appendPlainText(lines.join(QLatin1Char('\n')));
    QScrollBar* bar = m_view->verticalScrollBar();
    bar->setValue(bar->maximum());
    keep_glyphs_of_shown_lines();
    if (paint == Paint::now)
        m_view->viewport()->repaint();
    else
        m_view->viewport()->update();
}

// Qt shapes a line's text again each time it paints it, unless its layout keeps the glyphs, and
// shaping an emoji of a colour font decodes its picture each time (FreeType's colour glyphs). Every
// line starts with one, so the lines on screen keep their glyphs; lines that leave the screen let
// theirs go, so the log's memory does not grow with them.
void ActivityLog::keep_glyphs_of_shown_lines() {
    const int first = m_view->cursorForPosition(QPoint(0, 0)).blockNumber();
    const int last = m_view->cursorForPosition(QPoint(0, m_view->viewport()->height())).blockNumber();
    QTextDocument* document = m_view->document();
    for (auto kept = m_glyphs_kept.begin(); kept != m_glyphs_kept.end();) {
        if (*kept >= first && *kept <= last) {
            ++kept;
            continue;
        }
        const QTextBlock block = document->findBlockByNumber(*kept);
        if (block.isValid() && block.layout()) {
            // An empty layout pass lets go of what the layout kept; the line is laid out again
            // when it shows again.
            block.layout()->setCacheEnabled(false);
            block.layout()->beginLayout();
            block.layout()->endLayout();
        }
        kept = m_glyphs_kept.erase(kept);
    }
    for (int number = first; number <= last; ++number) {
        const QTextBlock block = document->findBlockByNumber(number);
        if (block.isValid() && block.layout() && !block.layout()->cacheEnabled()) {
            block.layout()->setCacheEnabled(true);
            m_glyphs_kept.insert(number);
        }
    }
}
