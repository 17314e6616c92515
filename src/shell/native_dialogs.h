#pragma once

#include <QString>

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

// The platform's standard dialogs, with hooks where a test answers for the person: the next
// chooser answers are queued, and a message box can be inspected and dismissed once it shows.
// UI thread only.
namespace native_dialogs {

// An empty text means the person cancelled. `filter` uses Qt's form, e.g. "CSV files (*.csv)".
QString open_file_name(QWidget* parent, const QString& filter = {});
QString existing_directory(QWidget* parent);
// "#rrggbb", or empty when cancelled.
QString color(QWidget* parent, const QString& initial, const QString& title = {});
// A modal information box; returns once it has been dismissed.
void information(QWidget* parent, const QString& title, const QString& text);
// The same with a warning's icon, for work that ended short of what was asked.
void warning(QWidget* parent, const QString& title, const QString& text);
// A modal yes/no question, "no" the default button; true when the person answered yes. While the
// box is up, `close_box` (when given) holds a function that closes it unanswered, as "no"; it is
// emptied before the box goes.
bool question(QWidget* parent, const QString& title, const QString& text,
              std::function<void()>* close_box = nullptr);

// Test hooks. Each queued answer is used once, by the next chooser of its kind; with none queued
// the real chooser shows.
void queue_open_file_answer(const QString& answer);
void queue_directory_answer(const QString& answer);
void queue_color_answer(const QString& answer);
// Called with each information or warning box once its event loop runs; it may read and dismiss
// the box.
void set_message_box_observer(std::function<void(QMessageBox*)> observer);
// The same for each question box; it may read the box and click its yes or no button.
void set_question_box_observer(std::function<void(QMessageBox*)> observer);
// Runs once, while the next chooser with a queued answer is open, as if the person went on using
// the program's windows before answering.
void while_next_chooser_is_open(std::function<void()> action);
void clear_test_hooks();

} // namespace native_dialogs
