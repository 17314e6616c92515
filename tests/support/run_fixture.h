#pragma once

#include "file_helpers.h"
#include "log_messages.h"
#include "manual_clock.h"

#include "core/activity_log.h"
#include "core/hand_off.h"
#include "core/run_board.h"
#include "core/run_context.h"
#include "core/settings_store.h"
#include "core/worker_start.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

// What a run needs, without a window: a temporary program directory, a manual clock, the settings
// store over that directory (no credential store), the hand-off, the run board and the activity
// log, built the way the application builds them.
struct RunFixture {
    RunFixture()
        : runs(hand_off, clock), log(hand_off, clock), settings(dir.path(), nullptr, clock, log.sink()) {
        settings.load_config();
    }
    // A test that failed part-way still lets its runs end before what they use goes away.
    ~RunFixture() {
        QDeadlineTimer deadline(60000);
        while (workers_running() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    RunFixture(const RunFixture&) = delete;
    RunFixture& operator=(const RunFixture&) = delete;

    RunContext context() {
        RunContext context;
        context.settings = &settings;
        context.hand_off = &hand_off;
        context.clock = &clock;
        context.runs = &runs;
        context.log = log.sink();
        context.program_dir = dir.path();
        return context;
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    SettingsStore& store() { return settings; }

    // Hands the UI thread a marker and waits until it has run: every task and log line handed
    // before it has arrived by then.
    bool drain_hand_off() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        hand_off.post(QPointer<QObject>(&ui), [done] { *done = true; });
        QDeadlineTimer deadline(60000);
        while (!*done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return *done;
    }
    // The activity log's lines as shown, "[HH:MM:SS] message", once what workers handed has arrived.
    QStringList log_lines() {
        drain_hand_off();
        QStringList lines;
        for (int row = 0; row < log.lines().rowCount(); ++row)
            lines << log.lines().line(row);
        return lines;
    }
    // The same without their time stamps. With no credential store, the settings store's one
    // warning about it is left out.
    QStringList messages() { return log_messages(log_lines()); }

    QTemporaryDir dir;
    ManualClock clock;
    QObject ui; // lives on the test's thread, which stands for the UI thread
    HandOff hand_off;
    RunBoard runs;
    ActivityLog log;
    SettingsStore settings;
};
