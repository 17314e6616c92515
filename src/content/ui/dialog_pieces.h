#pragma once

#include "core/run_context.h"

#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class RunProgress;

// Small pieces both content dialogs build their widgets from.

// Ties a field to its label: the label's text becomes the field's accessible name, and the
// label's mnemonic focus goes to the field.
void name_field_after(QLabel* label, QWidget* field);

// A full-width button two text lines high with the given background and white text.
QPushButton* make_run_button(const QString& text, const QString& background, QWidget* parent);

// A full-width button with the given background.
QPushButton* make_plain_button(const QString& text, const QString& background, QWidget* parent);

// An entry `chars` characters wide.
void set_entry_width_in_chars(QLineEdit* entry, int chars);

// Starts `run` on a worker of its own (see start_worker); a worker that cannot start is logged.
// True when it started.
bool start_logged_worker(const RunContext& context, std::shared_ptr<RunProgress> progress,
                         std::function<void()> run);
