/*
 * Keeps the count of runs on the UI thread: a start raises it at once, while waits and ends
 * reported through the run's callbacks are posted to the hand-off and emit the signals from there.
 */
#include "run_board.h"

#include "hand_off.h"

#include <QPointer>

RunBoard::RunBoard(HandOff& hand_off, platform::Clock& clock, QObject* parent)
    : QObject(parent), m_hand_off(hand_off), m_clock(clock) {}

std::shared_ptr<RunProgress> RunBoard::start_run() {
    // The hand-off runs a task only while its target lives.
    const QPointer<QObject> target(this);
    RunBoard* board = this;
    HandOff* hand_off = &m_hand_off;
    auto on_wait_change = [target, board, hand_off] {
        hand_off->post(target, [board] { Q_EMIT board->waits_changed(); });
    };
    auto on_finish = [target, board, hand_off] {
        hand_off->post(target, [board] {
            // The count drops inside the posted task, not in the callback, so m_runs needs no
            // lock.
            --board->m_runs;
            Q_EMIT board->runs_changed(board->m_runs);
            Q_EMIT board->waits_changed();
        });
    };
    auto progress = std::make_shared<RunProgress>(m_clock, std::move(on_wait_change), std::move(on_finish));
    ++m_runs;
    Q_EMIT runs_changed(m_runs);
    return progress;
}

QString runs_under_way_text(int runs) {
    return runs > 0 ? QStringLiteral("実行中: %1件").arg(runs) : QString();
}
