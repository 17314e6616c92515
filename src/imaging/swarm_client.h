#pragma once

#include "core/log_sink.h"

#include <QString>

#include <optional>

class SettingsStore;

namespace platform {
class Clock;
}

// True when SwarmUI answers, at once or after its launch script (SWARM_BAT_PATH) was started and up
// to 36 probes 5 s apart. Blocks the calling worker; never call it on the UI thread.
bool ensure_swarm_running(const SettingsStore& settings, const LogFn& log, platform::Clock& clock);

// Has SwarmUI render a picture of the keyword (translated first when it holds Japanese script) and
// stores it as a new thumbnail file in the program directory's image folder. The thumbnail file's
// full path, or nothing (everything already logged). Blocks the calling worker.
std::optional<QString> generate_swarm_image(const SettingsStore& settings, const LogFn& log,
                                            platform::Clock& clock, const QString& program_dir,
                                            const QString& keyword, const QString& width,
                                            const QString& height, const QString& extra_prompt);
