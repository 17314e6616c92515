#pragma once

#include "run_progress.h"

#include <QObject>

#include <memory>

class HandOff;

namespace platform {
class Clock;
}

// The runs under way in this process, for the main window's count, and the hand-over of what
// they wait for to the UI thread. Lives on the UI thread; runs report from their workers through
// the hand-off, so nothing here runs unless a run starts, waits or ends.
class RunBoard : public QObject {
    Q_OBJECT
public:
    RunBoard(HandOff& hand_off, platform::Clock& clock, QObject* parent = nullptr);

    // UI thread. A new run, counted until its progress is finished (RunProgressScope does that).
    std::shared_ptr<RunProgress> start_run();
    // UI thread. Runs started and not yet seen to end.
    int runs_under_way() const { return m_runs; }
    platform::Clock& clock() const { return m_clock; }

Q_SIGNALS:
    // UI thread, after the count changed.
    void runs_changed(int runs);
    // UI thread, after some run started or ended a wait, or ended.
    void waits_changed();

private:
    HandOff& m_hand_off;
    platform::Clock& m_clock;
    int m_runs = 0;
};

// The count in the main window's status area: "実行中: {runs}件", empty when no run is under way.
QString runs_under_way_text(int runs);
