#pragma once

#include "shell/scroll_body.h"

// The settings dialog's body: a scroll body with the vertical scroll bar always at its right, its
// content frame at its natural height. While the body exists, the mouse wheel scrolls it from
// anywhere in the program (every window and widget, the main window included) except over
// wheel-proof pickers; destroying the body ends that.
class WheelAnywhereBody : public ScrollBody {
    Q_OBJECT
public:
    explicit WheelAnywhereBody(QWidget* window);
    ~WheelAnywhereBody() override;

    // The application-wide wheel binding; it goes with the body.
    QObject* wheel_binding() const { return m_wheel_binding; }

    // Keeps the content frame as wide as the canvas, at its natural height.
    void on_canvas_configure();
    // Scrolls by int(-delta / 120) units, truncated toward zero: a notch away from the user
    // (delta 120) one unit up. What is left under a notch is kept and added to the next turn the
    // same way, so a touchpad's small steps add up to units; a mouse's whole notches leave nothing.
    void on_mousewheel(int delta);
    // One unit: a tenth of the visible height.
    int unit() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* m_wheel_binding;
    int m_wheel_rest = 0; // under one notch, from earlier turns in the same direction
};
