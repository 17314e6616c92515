#include "dialog_worker.h"

#include "progress_ticker.h"
#include "status_line.h"

#include "core/hand_off.h"
#include "core/worker_start.h"

#include <QPointer>
#include <QPushButton>

bool start_logged_worker(const RunContext& context, std::shared_ptr<RunProgress> progress,
                         std::function<void()> run) {
    const WorkerStart start = start_worker(std::move(progress), std::move(run));
    if (!start.started)
        context.log(QStringLiteral("❌ 実行を開始できませんでした: %1").arg(start.failure));
    return start.started;
}

bool start_button_run(const RunContext& context, QObject* dialog, StatusLine* status, QPushButton* button,
                      const QString& failure_text, std::function<void()> run) {
    // Taken here, on the UI thread: once the dialog is gone, the button is not touched.
    const QPointer<QObject> target(dialog);
    const QPointer<QPushButton> given_back(button);
    auto run_then_give_back = [hand_off = context.hand_off, target, given_back, run = std::move(run)] {
        try {
            run();
        } catch (...) {
            // The run reports what it can; the button comes back in any case.
        }
        hand_off->post(target, [given_back] {
            if (given_back)
                given_back->setEnabled(true);
        });
    };
    if (start_logged_worker(context, start_shown_run(context, status), std::move(run_then_give_back)))
        return true;
    status->set_status(failure_text, QStringLiteral("red"));
    button->setEnabled(true);
    return false;
}
