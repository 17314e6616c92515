#pragma once

#include "core/log_sink.h"

#include <QString>

#include <optional>

class SettingsStore;

namespace platform {
class Clock;
}

struct AiServiceStatus {
    // The caller may go on with its work.
    bool ready = false;
    // Starting LM Studio's executable failed; the caller reports it as its run's error.
    std::optional<QString> launch_error;
};

// Makes sure the chosen language-model server is up before a run sends it work: probes it, starts
// its application when it is silent, and waits (Ollama: 5 s; LM Studio: up to ten 3 s + 2 s tries).
// Blocks the calling worker; never call it on the UI thread. `ollama_app_path` is where the Ollama
// desktop application is installed, empty where there is none.
AiServiceStatus ensure_ai_service_visible(const SettingsStore& settings, const LogFn& log,
                                          platform::Clock& clock, const QString& ollama_app_path);
