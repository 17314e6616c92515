#pragma once

class QWidget;

// How the start-up benchmark programs tell that their window is on screen: the window's first
// paint ends the process. With "--rss-after-ms N" the program instead stays idle N ms after that
// paint and prints "rss_kb <resident set in KiB>" before it ends.
struct StartupProbe {
    int rss_after_ms = -1;

    static StartupProbe from_arguments(int argc, char** argv);
    // Call before the window is shown.
    void watch(QWidget* window) const;
};
