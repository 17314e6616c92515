#include "scroll_body.h"

#include "wizard_window.h"

#include <QFrame>
#include <QLayout>
#include <QVBoxLayout>

ScrollBody::ScrollBody(QWidget* window) : QScrollArea(window) {
    auto* outer = window->layout() ? window->layout() : new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    // The rows' fields take the keyboard, not the area around them; it scrolls to the one that has it.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(new_content_frame());
    outer->addWidget(this);
}

QFrame* ScrollBody::content() const {
    return static_cast<QFrame*>(widget());
}
