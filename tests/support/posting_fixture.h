#pragma once

#include "app_fixture.h"
#include "posting_setup.h"

#include "core/worker_start.h"
#include "shell/native_dialogs.h"
#include "shell/wizard_window.h"
#include "wordpress/posting_run.h"
#include "wordpress/ui/posting_dialog.h"
#include "wordpress/ui/posting_runner.h"
#include "wordpress/ui/stay_on_top.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTest>

#include <atomic>
#include <deque>
#include <mutex>

// An application over a temporary program directory, set up for posting runs (PostingSetup), with
// the boxes it saw (each dismissed at once) and what the main window's stay-on-top flag was while
// each box showed.
struct PostingFixture : PostingSetup<AppFixture> {
    struct Box {
        QString title;
        QString text;
        bool stay_on_top = false;
    };

    PostingFixture() {
        native_dialogs::set_message_box_observer([this](QMessageBox* box) {
            boxes.push_back({box->windowTitle(), box->text(), is_stay_on_top(window)});
            box->button(QMessageBox::Ok)->click();
        });
        // Question boxes are answered from `answers`, no when it has run out.
        native_dialogs::set_question_box_observer([this](QMessageBox* box) {
            questions.push_back({box->windowTitle(), box->text(), is_stay_on_top(window)});
            const bool yes = !answers.empty() && answers.front();
            if (!answers.empty())
                answers.pop_front();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
    }
    // A test that failed part-way still lets its runs end before the application goes away.
    ~PostingFixture() {
        QDeadlineTimer deadline(60000);
        while (workers_running() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        native_dialogs::clear_test_hooks();
    }

    void post(PostingChoices choices) { post_to_wordpress(app->context(), std::move(choices)); }

    // Hands the UI thread a marker; once it has run, every task handed before it has run too.
    std::shared_ptr<std::atomic<bool>> mark_hand_off() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        app->hand_off().post(QPointer<QObject>(window.data()), [done] { *done = true; });
        return done;
    }

    std::vector<Box> boxes;
    std::vector<Box> questions;
    std::deque<bool> answers;
};

// Waits until every posting run has ended and the UI thread has done all they handed it.
#define WAIT_FOR_POSTING_RUNS(fixture)                                                                       \
    do {                                                                                                     \
        QTRY_COMPARE_WITH_TIMEOUT(workers_running(), 0, 60000);                                              \
        const auto handed_off = (fixture).mark_hand_off();                                                   \
        QTRY_VERIFY_WITH_TIMEOUT(handed_off->load(), 60000);                                                 \
    } while (false)

// Opens the posting dialog through the application and waits until it shows; its handlers, or
// null when it did not open.
inline PostingDialog* open_posting_dialog(PostingFixture& f) {
    // A dialog closed before is destroyed later; let that happen first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.app->open_wp_wizard();
    const auto dialogs = f.window->findChildren<WizardWindow*>(Qt::FindDirectChildrenOnly);
    if (dialogs.size() != 1 || !QTest::qWaitForWindowExposed(dialogs.first()))
        return nullptr;
    return dialogs.first()->findChild<PostingDialog*>();
}
