#pragma once

#include "core/log_sink.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class HandOff;
class RunBoard;
class SettingsStore;

namespace platform {
class Clock;
}

// What a subsystem's dialog and the runs it starts share with the application. TandrelApp hands
// it out; everything it points at lives until the process ends, so workers may keep a copy after
// their dialog has closed. The main window is a QPointer: it is gone once the user closed it.
struct AppContext {
    SettingsStore* settings = nullptr;
    HandOff* hand_off = nullptr;
    platform::Clock* clock = nullptr;
    RunBoard* runs = nullptr;      // counts the runs under way; null where nothing shows them
    LogFn log;                     // any thread
    QString program_dir;           // holds config.json, keywords.csv and the article folder
    QString ollama_app_path;       // empty where the platform has no Ollama desktop application
    QPointer<QWidget> main_window; // UI thread
    bool* picker_active = nullptr; // UI thread
    std::function<void()> update_ai_status_display; // UI thread
    std::function<void(QWidget*)> wizard_closed;    // UI thread: frees the dialog lock, destroys it
};
