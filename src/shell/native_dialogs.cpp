/*
 * Wraps Qt's file, folder, colour and message dialogs in calls that block until there is an
 * answer. The choosers first ask take() for a queued answer and open the real dialog when there is
 * none, whereas message boxes are always shown and an observer reaches them from inside their
 * event loop. The hooks share one object behind hooks(), so whatever a test leaves there stays
 * until clear_test_hooks.
 */
#include "native_dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>

#include <deque>
#include <utility>

namespace native_dialogs {

namespace {

struct Hooks {
    std::deque<QString> open_file;
    std::deque<QString> directory;
    std::deque<QString> color;
    std::function<void(QMessageBox*)> message_box_observer;
    std::function<void(QMessageBox*)> question_box_observer;
    std::function<void()> while_choosing;
};

Hooks& hooks() {
    static Hooks instance;
    return instance;
}

std::optional<QString> take(std::deque<QString>& queue) {
    if (queue.empty())
        return std::nullopt;
    // The answer leaves the queue before the action runs, so a chooser opened by that action takes
    // the next one: with "a" and "b" queued, the outer call returns "a" and the inner "b".
    QString answer = queue.front();
    queue.pop_front();
    // Emptying the hook before the call makes it run once, and lets the action set another for a
    // later chooser.
    if (auto action = std::exchange(hooks().while_choosing, {}))
        action();
    return answer;
}

} // namespace

QString open_file_name(QWidget* parent, const QString& filter) {
    // An empty queued text is still an answer, returned as a cancelled choice; only an empty queue
    // leads to the real dialog.
    if (auto answer = take(hooks().open_file))
        return *answer;
    return QFileDialog::getOpenFileName(parent, {}, {}, filter);
}

QString existing_directory(QWidget* parent) {
    if (auto answer = take(hooks().directory))
        return *answer;
    return QFileDialog::getExistingDirectory(parent);
}

QString color(QWidget* parent, const QString& initial, const QString& title) {
    if (auto answer = take(hooks().color))
        return *answer;
    const QColor chosen = QColorDialog::getColor(QColor::fromString(initial), parent, title);
    // Cancelling gives an invalid colour, turned into an empty text here. HexRgb leaves out the
    // alpha part, so opaque red becomes "#ff0000".
    return chosen.isValid() ? chosen.name(QColor::HexRgb) : QString();
}

namespace {

// Shows the box until it is dismissed; a test's observer sees it once its event loop runs.
void show_box(QMessageBox& box, const std::function<void(QMessageBox*)>& observer) {
    // The zero timer can't fire until exec() runs the event loop. The observer is captured by
    // copy, so replacing the hook from within the callback doesn't destroy the function being run.
    if (observer)
        QTimer::singleShot(0, &box, [observer, &box] { observer(&box); });
    box.exec();
}

} // namespace

void information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    show_box(box, hooks().message_box_observer);
}

void warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    show_box(box, hooks().message_box_observer);
}

bool question(QWidget* parent, const QString& title, const QString& text, std::function<void()>* close_box) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    if (close_box)
        *close_box = [&box] { box.reject(); };
    // Also when the box's loop ends by an exception: the function must not outlive the box.
    const auto forget = qScopeGuard([close_box] {
        // The guard is declared after the box and so runs before the box is destroyed.
        if (close_box)
            *close_box = nullptr;
    });
    show_box(box, hooks().question_box_observer);
    // Closing the box through `close_box` clicks no Yes button, so it comes out as false like a
    // "no".
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

void queue_open_file_answer(const QString& answer) {
    hooks().open_file.push_back(answer);
}

void queue_directory_answer(const QString& answer) {
    hooks().directory.push_back(answer);
}

void queue_color_answer(const QString& answer) {
    hooks().color.push_back(answer);
}

void set_message_box_observer(std::function<void(QMessageBox*)> observer) {
    hooks().message_box_observer = std::move(observer);
}

void set_question_box_observer(std::function<void(QMessageBox*)> observer) {
    hooks().question_box_observer = std::move(observer);
}

void while_next_chooser_is_open(std::function<void()> action) {
    hooks().while_choosing = std::move(action);
}

void clear_test_hooks() {
    hooks() = Hooks{};
}

} // namespace native_dialogs
