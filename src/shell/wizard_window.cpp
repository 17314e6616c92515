/*
 * Places and builds dialog windows whose closing is left to a callback: the close box and a plain
 * Escape both end in closeEvent(), which refuses the event and hands the window to the handler.
 */
#include "wizard_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QVBoxLayout>

QPoint wizard_position(int main_x, int main_y, int main_width, int screen_width, int width) {
    int x = main_x + main_width + 10;
    // With the main window at 1000, 800 wide, on a screen of 1920, a dialog 400 wide would end at
    // 2210, so it goes to 1000 - 400 - 10 = 590.
    if (x + width > screen_width) {
        x = main_x - width - 10;
        if (x < 0)
            x = 0;
    }
    return {x, main_y};
}

WizardWindow::WizardWindow(QWidget* owner, std::function<void(WizardWindow*)> on_close_box)
    : QWidget(owner, Qt::Window), m_on_close_box(std::move(on_close_box)) {}

void WizardWindow::closeEvent(QCloseEvent* event) {
    // The handler decides when the window goes away.
    event->ignore();
    if (m_on_close_box)
        m_on_close_box(this);
}

// Reached when the focused widget leaves Escape alone (an open list's popup takes it first).
void WizardWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QFrame* new_content_frame(QWidget* parent) {
    auto* frame = new QFrame(parent);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(20, 10, 20, 10);
    return frame;
}

QFrame* build_content_frame(QWidget* window) {
    // A layout the window already has is reused, since a Qt widget takes only one.
    auto* outer = window->layout() ? window->layout() : new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame* frame = new_content_frame(window);
    outer->addWidget(frame);
    return frame;
}
