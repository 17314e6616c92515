#pragma once

#include "core/run_context.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QPushButton;
class RunProgress;
class StatusLine;

// How a dialog starts its runs on workers of their own (see start_worker). UI thread.

// Starts `run`; a worker that cannot start is logged ("❌ 実行を開始できませんでした: ..."). True
// when it started.
bool start_logged_worker(const RunContext& context, std::shared_ptr<RunProgress> progress,
                         std::function<void()> run);

// A run the dialog's `button` started (the click disabled it): started as start_logged_worker
// does, shown on `status` while it waits. Once `run` has returned or thrown, the button comes back
// on the UI thread, unless `dialog` has gone by then. When the worker cannot start, `status` shows
// `failure_text` in red and the button comes back at once. True when it started.
bool start_button_run(const RunContext& context, QObject* dialog, StatusLine* status, QPushButton* button,
                      const QString& failure_text, std::function<void()> run);
