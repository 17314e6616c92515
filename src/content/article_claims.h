#pragma once

#include <QString>

// The article IDs whose run has not finished yet, across every article dialog of the process.
// A second run for an ID that is still being generated would ask the model for the same article
// again and replace the first run's file; it is refused instead. Any thread.

// `id` in decimal without leading zeros. False when a run for it is already under way.
bool claim_article_id(const QString& id);
void release_article_id(const QString& id);
