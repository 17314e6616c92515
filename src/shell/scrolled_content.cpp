/*
 * Lays a padded frame in a vertical scroll area over the whole window and returns it, with its
 * layout ready for the dialog's rows.
 */
#include "scrolled_content.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

QFrame* build_scrolled_content_frame(QWidget* window) {
    auto* outer = window->layout() ? window->layout() : new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(window);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the frame stretch with the area; otherwise it would keep its own size.
    area->setWidgetResizable(true);
    auto* frame = new QFrame;
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(20, 10, 20, 10);
    area->setWidget(frame);
    outer->addWidget(area);
    return frame;
}
