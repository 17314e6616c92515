#pragma once

#include "core/log_sink.h"

#include <QString>

#include <optional>

class SettingsStore;
struct AiServer;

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
// Blocks the calling worker; never call it on the UI thread. `server` is the one the caller will
// send its work to; LMSTUDIO_EXE_PATH comes from the settings. `ollama_app_path` is where the
// Ollama desktop application is installed, empty where there is none. The probes' time limits go
// through the clock's answer_limit().
AiServiceStatus ensure_ai_service_visible(const AiServer& server, const SettingsStore& settings,
                                          const LogFn& log, platform::Clock& clock,
                                          const QString& ollama_app_path);
// The same for the server that the settings choose now.
AiServiceStatus ensure_ai_service_visible(const SettingsStore& settings, const LogFn& log,
                                          platform::Clock& clock, const QString& ollama_app_path);
