/*
 * Samples the event loop from within: each timer tick records the time since the tick before and
 * the CPU time the thread used meanwhile. start() empties the samples and takes new reference
 * points, and the ticks then append to parallel vectors until stop(). The results are worked out
 * from those vectors, which keep their contents until the next start(). The CPU and wait figures
 * belong to the calling thread, so start() has to run on the thread that handles the ticks.
 */
#include "gap_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <time.h>
#include <tuple>

namespace {

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The calling thread's time spent runnable but waiting for a CPU.
double runqueue_wait_ms() {
    std::ifstream stat("/proc/thread-self/schedstat");
    // Both counts are in nanoseconds and stay 0 when the file cannot be read, so the wait then
    // shows as 0.
    unsigned long long on_cpu = 0, waiting = 0;
    stat >> on_cpu >> waiting;
    return double(waiting) / 1e6;
}

} // namespace

GapMeter::GapMeter() : m_show_gaps(qEnvironmentVariableIsSet("BENCH_SHOW_GAPS")) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        const qint64 now = m_elapsed.nsecsElapsed();
        m_gaps.push_back(double(now - m_last) / 1e6);
        m_last = now;
        const double cpu = thread_cpu_ms();
        m_cpu.push_back(cpu - m_last_cpu);
        m_last_cpu = cpu;
        // Reading the wait opens a file, a cost paid on each tick only when the breakdown was
        // asked for.
        if (m_show_gaps) {
            const double waited = runqueue_wait_ms();
            m_waits.push_back(waited - m_last_wait);
            m_last_wait = waited;
        }
    });
}

void GapMeter::start() {
    if (m_show_gaps) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "meter started at monotonic %ld.%09ld\n", long(now.tv_sec), long(now.tv_nsec));
    }
    m_gaps.clear();
    m_cpu.clear();
    m_elapsed.start();
    // m_elapsed has just restarted, so the first gap runs from here to the first tick.
    m_last = 0;
    m_last_cpu = thread_cpu_ms();
    m_waits.clear();
    m_last_wait = runqueue_wait_ms();
    m_timer.start();
}

void GapMeter::stop() {
    // The stretch since the last tick is not added as a gap.
    m_timer.stop();
}

double GapMeter::largest_ms() const {
    return m_gaps.empty() ? 0.0 : *std::max_element(m_gaps.begin(), m_gaps.end());
}

void GapMeter::stop_and_print() {
    stop();
    const double duration = double(m_elapsed.nsecsElapsed()) / 1e6;
    std::vector<double> sorted = m_gaps;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&sorted](double share) {
        if (sorted.empty())
            return 0.0;
        // Nearest rank: for 250 gaps and a share of 0.99, ceil(247.5) is 248, which gives index
        // 247.
        const auto index = std::size_t(std::ceil(share * double(sorted.size()))) - 1;
        return sorted[std::min(index, sorted.size() - 1)];
    };
    std::printf("duration_ms %.1f\nticks %zu\np99_ms %.3f\nmax_ms %.3f\n", duration, sorted.size(), at(0.99),
                sorted.empty() ? 0.0 : sorted.back());
    std::fflush(stdout);
    // Where the largest gaps ended, for looking into them (perf, the log's time stamps).
    if (qEnvironmentVariableIsSet("BENCH_SHOW_GAPS")) {
        // length, end in ms from the start, on a CPU, waiting for one
        std::vector<std::tuple<double, double, double, double>> gaps;
        double at_ms = 0;
        // The running sum turns lengths into end times: gaps of 1, 4 and 2 ms end at 1, 5 and 7
        // ms.
        for (std::size_t i = 0; i < m_gaps.size(); ++i)
            gaps.emplace_back(m_gaps[i], at_ms += m_gaps[i], m_cpu[i], m_waits[i]);
        // Tuples compare by length first, and the reverse iterators put the largest gap in front.
        std::sort(gaps.rbegin(), gaps.rend());
        for (std::size_t i = 0; i < std::min<std::size_t>(8, gaps.size()); ++i)
            std::fprintf(
                stderr,
                "gap %.1f ms ending at %.1f ms: UI thread on a CPU %.1f ms, waiting for one %.1f ms\n",
                std::get<0>(gaps[i]), std::get<1>(gaps[i]), std::get<2>(gaps[i]), std::get<3>(gaps[i]));
        // How much the UI thread asked of the CPU: in all, and in its longest turn.
        double total = 0;
        double longest = 0;
        for (const double cpu : m_cpu) {
            total += cpu;
            longest = std::max(longest, cpu);
        }
        std::fprintf(stderr, "UI thread on a CPU %.1f ms in all, %.1f ms at most between two ticks\n", total,
                     longest);
    }
}
