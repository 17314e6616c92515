#pragma once

class QWidget;

// The main window stays on top of other windows while any posting run is under way: each run
// counts itself in at its start and out at its end, and only the last one out turns the flag off.
// UI thread only; workers reach these through the hand-off, so the count follows hand-off order.
void posting_run_started(QWidget* main_window);
void posting_run_ended(QWidget* main_window);

bool is_stay_on_top(const QWidget* window);
