#pragma once

#include <functional>

class QWidget;

// Runs `work` once on the UI thread, after `widget`'s first paint has been handled: for loading
// what the first click will need at a moment no one can be waiting for anything yet, without
// holding up the window's first appearance.
void after_first_paint(QWidget* widget, std::function<void()> work);
