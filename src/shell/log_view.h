#pragma once

#include "core/log_lines.h"
#include "log_row_shaper.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

class LogViewAccessible;

// The activity log's view: a list of one-line rows of equal height over a LogLines model, painting
// only the rows on screen, whatever the number held. It follows the end: after rows are added the
// last one is in view, painted before the model's append returns, so a line logged on the UI thread
// is on screen at once; rows added within a frame of that paint (a burst) wait for the frame, and a
// screenful of new rows is shaped over a few turns of the event loop before it is painted.
// Rows can be selected with the mouse or the keyboard and copied (Ctrl+C and the context menu).
// On the accessibility bus it is a list of its rows (log_view_accessible.h).
class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    void set_lines(LogLines* lines);
    LogLines* lines() const { return m_lines; }

    // Every row as shown, joined by line ends.
    QString plain_text() const;
    // The selected rows, joined by line ends; empty when none is.
    QString selected_text() const;
    void select_all();
    void copy_selection() const;
    // The rows on screen, first and last; last < first when none is.
    std::pair<int, int> rows_on_screen() const;
    int row_height() const { return m_row_height; }
    int row_count() const;
    // The selected rows, first and last; last < first when none is.
    std::pair<int, int> selected_rows() const;
    // Selects rows `first` to `last`; none when last < first.
    void select_rows(int first, int last);
    // The row last clicked or reached by the selection; -1 when none is.
    int current_row() const { return has_selection() ? m_current : -1; }
    // Where `row` is painted in the viewport; empty when it is not on screen.
    QRect row_rect(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class LogViewAccessible;

    void rows_added(const QModelIndex& parent, int first, int last);
    void follow_end();
    // Shapes rows `first` to `last` that are not shaped yet, until a slice of time is spent;
    // true when none is left.
    bool shape_rows(int first, int last);
    void rows_reset();
    void selection_changed();
    void take_font_metrics();
    void update_scroll_ranges();
    int visible_rows() const;
    int row_at(int y) const;
    bool has_selection() const;
    const ShapedRow& laid_out(int row);
    void warm_up_fonts();

    QPointer<LogLines> m_lines;
    int m_row_height = 1;
    int m_char_width = 1;
    int m_widest = 0;
    int m_anchor = -1;
    int m_current = -1;
    // Rows laid out for painting, kept while they are on screen: shaping a line again for every
    // paint would cost more than painting it.
    QHash<int, ShapedRow> m_layouts;
    // The end is followed at most once a frame: rows added sooner wait for `m_follow`, and
    // `m_stale` is the first row the waiting paint must draw (-1 when none waits). A follow whose
    // rows take more than a slice to shape goes on in the next turns, up to row `m_follow_to`
    // (-1 when no follow is under way).
    QElapsedTimer m_since_follow;
    QTimer m_follow;
    int m_stale = -1;
    int m_follow_to = -1;
    LogRowShaper m_shaper;
    // Made by Qt's accessibility when a client first asks for the view; null until then.
    LogViewAccessible* m_accessible = nullptr;
};
