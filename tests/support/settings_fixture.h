#pragma once

#include "manual_clock.h"

#include "core/settings_store.h"

#include <QStringList>
#include <QTemporaryDir>

#include <mutex>

// A loaded settings store over a temporary program directory, collecting its log lines (from any
// thread) and carrying a manual clock for the code under test.
struct SettingsFixture {
    explicit SettingsFixture(platform::CredentialStore* credentials = nullptr, bool load = true)
        : store(dir.path(), credentials, clock, log_sink()) {
        if (load)
            store.load_config();
    }
    LogFn log_sink() {
        return [this](const QString& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    QStringList log_lines() {
        std::lock_guard lock(mutex);
        return lines;
    }
    QString config() const { return dir.filePath(QStringLiteral("config.json")); }

    QTemporaryDir dir;
    ManualClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(1765000000))};
    std::mutex mutex;
    QStringList lines;
    SettingsStore store;
};
