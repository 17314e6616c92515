#pragma once

#include "core/log_sink.h"

#include <QString>

// Reasoning models put their thinking before the answer: "<think>…</think>answer", or, when the
// opening tag came with the prompt template, "…\n</think>\nanswer". Returns the answer alone, always
// a suffix of the reply, removing only what plainly is reasoning:
// - a leading <think> block (white space before it allowed), together with the white space that
//   separates it from the answer; a <think> block that is never closed is all reasoning and
//   leaves nothing;
// - everything up to a lone </think>, only when the tag stands on a line of its own, no <think>
//   comes before it, the text before it holds no markup and more than one line (an article has
//   begun where there is markup, and a single line may be its title), and an answer follows.
// Any other text, an article that mentions the tags above all, is returned unchanged.
QString strip_reasoning_block(const QString& reply);

// strip_reasoning_block, with one "⚠️" line in the log, saying how many characters went, whenever
// it removed anything.
QString without_reasoning(const QString& reply, const LogFn& log);
