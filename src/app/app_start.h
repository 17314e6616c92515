#pragma once

#include <functional>

class TandrelApp;

// The whole program: start-up, the event loop until the main window is closed, and the exit.
// `before_show`, when given, sees the finished application just before its main window is shown;
// the start-up benchmark uses it to watch for the first paint, so it measures this very path, and
// tests use it to run the program's own start and exit.
[[noreturn]] void run_tandrel_tool(int& argc, char** argv,
                                   const std::function<void(TandrelApp&)>& before_show = {});
