#pragma once

#include "file_helpers.h"
#include "manual_clock.h"

#include "app/main_window.h"
#include "app/tandrel_app.h"

#include "shell/log_view.h"
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace platform {
class CredentialStore;
}

// A TandrelApp over a temporary program directory with a manual clock, built the way the entry
// point builds it.
struct AppFixture {
    explicit AppFixture(platform::CredentialStore* credentials = nullptr) { start(credentials); }

    void start(platform::CredentialStore* credentials = nullptr) {
        window = new MainWindow;
        app = std::make_unique<TandrelApp>(window, dir.path(), clock, credentials);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList log_lines() const {
        return window ? window->log_view->plain_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                      : QStringList();
    }

    QTemporaryDir dir;
    ManualClock clock;
    QPointer<MainWindow> window;
    std::unique_ptr<TandrelApp> app;
};
