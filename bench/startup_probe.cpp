/*
 * Ends the process soon after a window's first paint, so its running time measures start-up. The
 * parsed delay goes from the probe to an event filter on the window, whose timer then fires from
 * the event loop. That loop must therefore be running.
 */
#include "startup_probe.h"

#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long resident_set_kib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // For "VmRSS:   51200 kB", strtol starts after the six-character label, skips the blanks and
    // stops at the unit, giving 51200.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return std::strtol(line.constData() + 6, nullptr, 10);
    }
    return -1;
}

class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher(QWidget* window, int rss_after_ms) : QObject(window), m_rss_after_ms(rss_after_ms) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            // Later paints must not start further timers.
            m_seen = true;
            // A zero timer fires once this paint and the rest of its frame are done.
            const int rss_after_ms = m_rss_after_ms;
            QTimer::singleShot(rss_after_ms < 0 ? 0 : rss_after_ms, [rss_after_ms] {
                if (rss_after_ms >= 0)
                    std::printf("rss_kb %ld\n", resident_set_kib());
                // _Exit flushes no stdio buffers and runs no destructors, so the printed figure
                // could be lost without this.
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_rss_after_ms;
    bool m_seen = false;
};

} // namespace

StartupProbe StartupProbe::from_arguments(int argc, char** argv) {
    StartupProbe probe;
    // Stopping one short guarantees a value after the flag.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rss-after-ms") == 0)
            probe.rss_after_ms = std::atoi(argv[i + 1]);
    }
    return probe;
}

void StartupProbe::watch(QWidget* window) const {
    window->installEventFilter(new FirstPaintWatcher(window, rss_after_ms));
}
