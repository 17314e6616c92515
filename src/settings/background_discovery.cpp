#include "background_discovery.h"

#include "model_discovery.h"

#include "core/worker_start.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <mutex>
#include <utility>

namespace {

std::atomic<int> g_walks_running{0};
std::mutex g_gate_mutex;
std::function<void(const QString&)> g_gate;

void wait_at_gate(const QString& folder) {
    std::function<void(const QString&)> gate;
    {
        std::lock_guard lock(g_gate_mutex);
        gate = g_gate;
    }
    if (gate)
        gate(folder);
}

} // namespace

void discover_models_in_background(ModelKind kind, const QString& folder, QObject* context,
                                   std::function<void(const QStringList&)> deliver) {
    ++g_walks_running;
    // Taken here, on the UI thread, and only looked at there. The receiver lives on the UI thread
    // until the names are handed over, so the walk always has somewhere to send them, whatever
    // was closed in the meantime.
    const QPointer<QObject> target(context);
    auto* receiver = new QObject;
    const WorkerStart start = start_worker(nullptr, [kind, folder, target, receiver, deliver]() mutable {
        wait_at_gate(folder);
        QStringList names;
        try {
            names = kind == ModelKind::ollama ? get_ollama_models_from_path(folder)
                                              : get_swarm_models_from_path(folder);
        } catch (...) {
            names.clear(); // out of memory on a huge tree: no choices, as for an empty folder
        }
        QMetaObject::invokeMethod(
            receiver,
            [receiver, target, deliver = std::move(deliver), names = std::move(names)] {
                receiver->deleteLater();
                if (target)
                    deliver(names);
                --g_walks_running;
            },
            Qt::QueuedConnection);
    });
    if (start.started)
        return;
    // No thread to walk on: no choices, as for an empty folder, handed over as a walk would.
    QMetaObject::invokeMethod(
        receiver,
        [receiver, target, deliver = std::move(deliver)] {
            receiver->deleteLater();
            if (target)
                deliver({});
            --g_walks_running;
        },
        Qt::QueuedConnection);
}

int model_walks_running() {
    return g_walks_running.load();
}

void set_model_walk_gate(std::function<void(const QString& folder)> gate) {
    std::lock_guard lock(g_gate_mutex);
    g_gate = std::move(gate);
}
