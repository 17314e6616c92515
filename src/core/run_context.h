#pragma once

#include "log_sink.h"

#include <QString>

class HandOff;
class RunBoard;
class SettingsStore;

namespace platform {
class Clock;
}

// What a run (keyword table, article, batch, post, series) needs of the application: plain values
// and services, never a window. Everything it points at lives until the process ends, so a worker
// may keep a copy after the dialog that started it has closed.
struct RunContext {
    SettingsStore* settings = nullptr;
    HandOff* hand_off = nullptr;
    platform::Clock* clock = nullptr;
    RunBoard* runs = nullptr; // counts the runs under way; null where nothing shows them
    LogFn log;                // any thread
    QString program_dir;      // holds config.json, keywords.csv and the article folder
    QString ollama_app_path;  // empty where the platform has no Ollama desktop application
};
