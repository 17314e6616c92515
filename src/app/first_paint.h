#pragma once

#include <functional>
#include <memory>

class QObject;
class QWidget;

// Runs `then` once on the UI thread, as soon as `window` has been painted for the first time and
// that frame is done: for work the window does not need, which would otherwise hold it up.
// Destroying the returned watcher first means `then` never runs.
std::unique_ptr<QObject> after_first_paint(QWidget* window, std::function<void()> then);
