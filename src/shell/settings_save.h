#pragma once

#include "core/settings_store.h"

#include <string>
#include <utility>
#include <vector>

class StatusLine;
struct RunContext;

using SettingValues = std::vector<std::pair<std::string, SettingsStore::Json>>;

// A dialog's save: puts `values` into the store and saves it. A save that failed must not pass
// unnoticed, nor leave an earlier "saved" line standing as if it were this one's: one log line with
// the reason, and the status line (when the dialog has one) in red. The values stay in the store
// either way. True when saved.
bool store_and_save(const RunContext& context, StatusLine* status, const SettingValues& values);
