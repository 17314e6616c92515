#pragma once

#include <QString>

// Reasoning models put their thinking before the answer: "<think>…</think>answer", or, when the
// opening tag came with the prompt template, "…</think>answer". Returns the answer alone: a
// leading <think> block (white space before it allowed) or everything up to a lone closing
// </think> is removed, together with the white space that separates it from the answer. A
// <think> block that is never closed is all reasoning and leaves nothing. Any other text is
// returned unchanged.
QString strip_reasoning_block(const QString& reply);
