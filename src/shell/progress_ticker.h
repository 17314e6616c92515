#pragma once

#include "core/run_context.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class RunProgress;
class StatusLine;

// Shows on a dialog's status line what the dialog's runs are waiting for, with a live count of
// seconds ("⏳ LM Studio の応答を待っています... 37秒"), once a wait has lasted more than two
// seconds; the dialog's own text comes back when the wait ends. Its once-a-second timer runs only
// while one of the runs waits, so an idle window pays nothing. Lives as a child of the line.
class ProgressTicker : public QObject {
    Q_OBJECT
public:
    ProgressTicker(StatusLine* line, RunBoard* board);

    // The line shows this run's waits (the longest of its runs' waits, when several wait).
    void follow(std::shared_ptr<RunProgress> run);
    // Brings the line up to date; the timer calls it once a second.
    void tick();
    bool is_ticking() const { return m_timer.isActive(); }

    // The ticker of `line`, made on first use.
    static ProgressTicker* of(StatusLine* line, RunBoard* board);

private:
    void on_waits_changed();

    StatusLine* m_line;
    RunBoard* m_board;
    std::vector<std::shared_ptr<RunProgress>> m_runs;
    QTimer m_timer;
};

// A new run counted on the context's board and shown on `status` while it waits; null (nothing
// counted or shown) when the context has no board.
std::shared_ptr<RunProgress> start_shown_run(const RunContext& context, StatusLine* status);
// Shows a run already started (see post_to_wordpress) on `status`; nothing for a null run.
void show_run_progress(const RunContext& context, StatusLine* status, std::shared_ptr<RunProgress> run);
