#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

class QFrame;

// Where a dialog of `width` goes beside a main window at (main_x, main_y) that is `main_width`
// wide, on a screen `screen_width` wide: 10 pixels to its right, or, when its right edge would pass
// the screen's, 10 pixels to its left but never left of 0. Always level with the main window's top.
QPoint wizard_position(int main_x, int main_y, int main_width, int screen_width, int width);

// A dialog: a top-level window owned by the main window, not modal. Its close box calls the
// handler instead of closing by itself; so does Escape, from whichever of its widgets has focus.
class WizardWindow : public QWidget {
    Q_OBJECT
public:
    WizardWindow(QWidget* owner, std::function<void(WizardWindow*)> on_close_box);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(WizardWindow*)> m_on_close_box;
};

// The frame that holds a dialog's widgets: 20 pixels of padding left and right, 10 top and bottom,
// in a vertical layout. Placed nowhere yet.
QFrame* new_content_frame(QWidget* parent = nullptr);
// A content frame that fills `window`.
QFrame* build_content_frame(QWidget* window);
