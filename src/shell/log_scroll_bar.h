#pragma once

#include <QRect>
#include <QScrollBar>

class QPainter;

// The log view's scroll bars, in the flat grey of the program's themed bars, laid out by the style
// as every other bar (its arrows, groove and handle answer the mouse where the style puts them).
// Painting one costs the UI thread little and nothing else: plain filled rectangles, where the
// style's gradients and lines over the bar's whole height are split over Qt's own thread pool and
// waited for, which on a busy machine meant waiting for a core. They repaint only when what they
// show changes: the log's bar takes a new range and value with every row added, yet on a long log
// its handle moves by a pixel only every so many rows.
class LogScrollBar : public QScrollBar {
public:
    explicit LogScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // While one lives, changes to the bar are held back; when the last ends, the bar repaints if
    // it looks different from when it was last painted. So a range and a value set one after the
    // other cost one check, not a paint of the state between them.
    class Changes {
    public:
        explicit Changes(QScrollBar* bar);
        ~Changes();
        Changes(const Changes&) = delete;
        Changes& operator=(const Changes&) = delete;

    private:
        LogScrollBar* m_bar;
    };

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paint_arrow(QPainter& painter, QRect area, bool towards_end, bool enabled) const;

    struct Look {
        QRect handle;
        bool at_start = false;
        bool at_end = false;
        bool pressed = false;
        bool enabled = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void repaint_if_changed();

    Look m_painted;
    int m_changes = 0;
};
