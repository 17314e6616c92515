/*
 * Writes the longest current wait among the followed runs to a status line. A new run or the
 * board's waits_changed signal leads to on_waits_changed, which drops finished runs, starts or
 * stops the timer and redraws at once; in between, the timer calls tick. Callers come in through
 * start_shown_run or show_run_progress, which share one ticker per line through of().
 */
#include "progress_ticker.h"

#include "core/run_board.h"
#include "core/run_progress.h"
#include "platform/clock.h"
#include "status_line.h"

#include <algorithm>
#include <chrono>

namespace {

// Shorter waits are the ordinary pace of a run and are not worth a flickering line.
constexpr std::chrono::seconds shown_after{2};

} // namespace

ProgressTicker::ProgressTicker(StatusLine* line, RunBoard* board)
    : QObject(line), m_line(line), m_board(board) {
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ProgressTicker::tick);
    connect(board, &RunBoard::waits_changed, this, &ProgressTicker::on_waits_changed);
}

ProgressTicker* ProgressTicker::of(StatusLine* line, RunBoard* board) {
    // The board counts only when the ticker is made; later calls for the same line get the
    // existing one with its first board.
    if (auto* ticker = line->findChild<ProgressTicker*>(QString(), Qt::FindDirectChildrenOnly))
        return ticker;
    return new ProgressTicker(line, board);
}

void ProgressTicker::follow(std::shared_ptr<RunProgress> run) {
    if (!run)
        return;
    m_runs.push_back(std::move(run));
    // The run may already be waiting when it is handed over, so its state is read now rather than
    // at the next signal.
    on_waits_changed();
}

void ProgressTicker::on_waits_changed() {
    std::erase_if(m_runs, [](const std::shared_ptr<RunProgress>& run) { return run->finished(); });
    const bool waiting =
        std::any_of(m_runs.begin(), m_runs.end(),
                    [](const std::shared_ptr<RunProgress>& run) { return run->current_wait(); });
    // Starting an active timer would begin its second anew, and frequent changes could then hold
    // back the tick.
    if (waiting && !m_timer.isActive())
        m_timer.start();
    else if (!waiting)
        m_timer.stop();
    tick();
}

void ProgressTicker::tick() {
    std::optional<RunProgress::Wait> longest;
    for (const std::shared_ptr<RunProgress>& run : m_runs) {
        const std::optional<RunProgress::Wait> wait = run->current_wait();
        // The earliest start is the longest wait; on a tie the run followed first keeps the line.
        if (wait && (!longest || wait->since < longest->since))
            longest = wait;
    }
    const auto waited =
        longest ? m_board->clock().now() - longest->since : std::chrono::system_clock::duration();
    // A wait of exactly 2 seconds stays hidden; one of 2.4 shows as 2, since the cast below drops
    // the fraction.
    if (!longest || waited <= shown_after) {
        m_line->clear_progress();
        return;
    }
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
    m_line->show_progress(waiting_text(longest->step, seconds));
}

std::shared_ptr<RunProgress> start_shown_run(const RunContext& context, StatusLine* status) {
    if (!context.runs)
        return nullptr;
    std::shared_ptr<RunProgress> run = context.runs->start_run();
    // Without a status line the run is still started and returned, just not shown.
    show_run_progress(context, status, run);
    return run;
}

void show_run_progress(const RunContext& context, StatusLine* status, std::shared_ptr<RunProgress> run) {
    if (!context.runs || !run || !status)
        return;
    ProgressTicker::of(status, context.runs)->follow(std::move(run));
}
