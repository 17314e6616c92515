#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <vector>

// The gaps between the ticks of a 1 ms timer on the UI thread: how long the event loop went
// without a turn. With BENCH_SHOW_GAPS set, stop_and_print() also tells for the largest gaps when
// they ended and how much of each the UI thread spent on a CPU and waiting for one, and how much
// CPU time it took in all and between two ticks at most.
class GapMeter {
public:
    GapMeter();
    void start();
    void stop();
    double largest_ms() const;
    // Stops, then prints "duration_ms", "ticks", "p99_ms" and "max_ms" lines.
    void stop_and_print();

private:
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    qint64 m_last = 0;
    std::vector<double> m_gaps;
    double m_last_cpu = 0;
    const bool m_show_gaps;
    double m_last_wait = 0;
    std::vector<double> m_waits; // how long the UI thread waited for a CPU in each gap
    std::vector<double> m_cpu;   // the UI thread's CPU time in each gap
};
