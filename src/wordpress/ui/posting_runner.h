#pragma once

#include "shell/dialog_context.h"
#include "wordpress/post_series.h"
#include "wordpress/posting_run.h"

#include <memory>

class RunProgress;

// The window side of posting runs: each starts on a worker of its own and returns at once, with
// its progress counted on the context's run board (null when the context has none, or when the
// worker could not start: that is logged with the fatal-error line). While a run lasts the main
// window stays on top; runs may overlap. UI thread.

// One article: a post whose title the site already has is posted only when the person says so in
// a question box over the main window; a posted article ends with a success box.
std::shared_ptr<RunProgress> post_to_wordpress(const DialogContext& context, PostingChoices choices);

// A series: ends with the box series_report gives.
std::shared_ptr<RunProgress> post_series(const DialogContext& context, SeriesPlan plan);
