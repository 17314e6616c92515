#pragma once

#include <QRect>
#include <QScrollBar>

// The log view's scroll bars: they repaint only when what they show changes. The log's bar takes
// a new range and value with every row added, yet on a long log its handle moves by a pixel only
// every so many rows. Painting it each time cost the UI thread more than the new rows did: the
// style fills it with gradients, which Qt splits over its own thread pool and waits for.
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
    struct Look {
        QRect handle;
        bool at_start = false;
        bool at_end = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void repaint_if_changed();

    Look m_painted;
    int m_changes = 0;
};
