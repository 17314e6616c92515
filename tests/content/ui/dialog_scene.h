#pragma once

#include "content/content_scene.h"

#include "support/app_fixture.h"

#include <QPointer>
#include <QWidget>

// The content scene over the whole application, for the keyword table and article dialogs.
struct ContentScene : ContentSceneOn<AppFixture> {
    // Closes the open dialog with its close box and waits until it is gone.
    static void close(QWidget* dialog) {
        QPointer<QWidget> window = dialog;
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window, run_wait_ms);
    }
};
