#pragma once

#include <functional>

class MainWindow;

// The whole program: start-up, the event loop until the main window is closed, and the exit.
// `before_show`, when given, sees the finished main window just before it is shown; the start-up
// benchmark uses it to watch for the first paint, so it measures this very path.
[[noreturn]] void run_tandrel_tool(int& argc, char** argv,
                                   const std::function<void(MainWindow*)>& before_show = {});
