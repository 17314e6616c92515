#pragma once

#include <QScrollArea>

class QFrame;

// A dialog's body for rows that may be taller than its window: a frameless vertical scroll area
// that fills the window, holding the content frame (the padding of build_content_frame). The frame
// is as wide as the area and never shorter than it.
class ScrollBody : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollBody(QWidget* window);

    // The content frame, with its vertical layout.
    QFrame* content() const;
};
