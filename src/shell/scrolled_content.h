#pragma once

class QFrame;
class QWidget;

// The content frame of build_content_frame (the same padding), on a vertical scroll area that fills
// the window: for a dialog whose rows may be taller than its window. The frame is as wide as the
// window and never shorter than it.
QFrame* build_scrolled_content_frame(QWidget* window);
