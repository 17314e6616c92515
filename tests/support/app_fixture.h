#pragma once

#include "file_helpers.h"
#include "log_messages.h"
#include "manual_clock.h"

#include "app/main_window.h"
#include "app/tandrel_app.h"

#include "shell/log_view.h"
#include "shell/wizard_window.h"

#include <QRegularExpression>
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
    // The window and its dialogs go first: they hold on to the application's hand-off, and a
    // window left over would go on painting, and drawing previews, in the next test.
    ~AppFixture() { delete window.data(); }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    void start(platform::CredentialStore* credentials = nullptr) {
        window = new MainWindow;
        app = std::make_unique<TandrelApp>(window, dir.path(), clock, credentials);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // The window a test names: "main" (the main window itself), or "csv", "html", "wp" or
    // "settings", the dialog that button opens, opened. Null when it did not open.
    QWidget* open_window(QStringView which) {
        if (which == u"main")
            return window;
        if (which == u"csv")
            app->open_csv_wizard();
        else if (which == u"html")
            app->open_html_wizard();
        else if (which == u"wp")
            app->open_wp_wizard();
        else if (which == u"settings")
            app->open_settings();
        return window->findChild<WizardWindow*>();
    }
    // Every name open_window() takes, for a table of the windows.
    static constexpr const char* window_names[] = {"main", "csv", "html", "wp", "settings"};
    SettingsStore& store() { return app->settings(); }
    QStringList log_lines() const {
        return window ? window->log_view->plain_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                      : QStringList();
    }
    // The activity log's messages, without their time stamps; the settings store's one warning
    // about a missing credential store is left out.
    QStringList messages() const { return log_messages(log_lines()); }

    QTemporaryDir dir;
    ManualClock clock;
    QPointer<MainWindow> window;
    std::unique_ptr<TandrelApp> app;
};
