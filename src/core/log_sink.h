#pragma once

#include <QString>

#include <functional>

// Where operations write their activity-log messages. Callable from any thread.
using LogFn = std::function<void(const QString& message)>;
