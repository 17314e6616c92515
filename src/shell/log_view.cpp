#include "log_view.h"

#include "after_first_paint.h"
#include "log_scroll_bar.h"
#include "log_view_accessible.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {

const QColor background(0x1e, 0x1e, 0x1e);
const QColor foreground(0xd4, 0xd4, 0xd4);
constexpr int text_margin = 4;
constexpr int frame_ms = 16;
// The most a follow of the end spends shaping rows in one turn of the event loop before it lets
// the loop go on; a row is about a tenth of a millisecond, a screenful of new rows several.
constexpr qint64 shaping_slice_ns = 2'000'000;

} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    install_log_view_accessibility();
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBar(new LogScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new LogScrollBar(Qt::Horizontal));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, background);
    colours.setColor(QPalette::Text, foreground);
    setPalette(colours);
    take_font_metrics();
    m_shaper.set_font(font());
    m_follow.setSingleShot(true);
    m_follow.setTimerType(Qt::PreciseTimer);
    connect(&m_follow, &QTimer::timeout, this, &LogView::follow_end);
    after_first_paint(viewport(), [this] { warm_up_fonts(); });
}

// Measured once per font: asking a QFontMetrics takes Qt's process-wide font lock, which a
// worker may hold for a while (registering a font file), and bursts must never wait for it.
void LogView::take_font_metrics() {
    const QFontMetrics metrics = fontMetrics();
    m_row_height = std::max(1, metrics.height());
    m_char_width = std::max(1, metrics.averageCharWidth());
}

void LogView::set_lines(LogLines* lines) {
    if (m_lines)
        disconnect(m_lines, nullptr, this, nullptr);
    m_lines = lines;
    connect(lines, &QAbstractItemModel::rowsInserted, this, &LogView::rows_added);
    connect(lines, &QAbstractItemModel::modelReset, this, &LogView::rows_reset);
    rows_reset();
}

int LogView::row_count() const {
    return m_lines ? m_lines->rowCount() : 0;
}

int LogView::visible_rows() const {
    return std::max(1, viewport()->height() / m_row_height);
}

void LogView::update_scroll_ranges() {
    const LogScrollBar::Changes vertical(verticalScrollBar());
    const LogScrollBar::Changes horizontal(horizontalScrollBar());
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(visible_rows());
    bar->setSingleStep(1);
    bar->setRange(0, std::max(0, row_count() - visible_rows()));
    QScrollBar* across = horizontalScrollBar();
    across->setPageStep(viewport()->width());
    across->setSingleStep(m_char_width * 4);
    across->setRange(0, std::max(0, m_widest + 2 * text_margin - viewport()->width()));
}

// A line logged on the UI thread is on screen when `log` returns. Rows that come sooner than a
// frame after the last time the view followed the end (a burst handed over from workers, run
// after run) wait for that frame: painting rows that the next run pushes off screen again would
// only keep the UI thread from its events. A listening screen reader hears of every run at once.
void LogView::rows_added(const QModelIndex&, int first, int last) {
    // Rows from here on are new, or were cut off at the bottom; those above were painted whole.
    const int stale = std::min(first, verticalScrollBar()->value() + visible_rows());
    m_stale = m_stale < 0 ? stale : std::min(m_stale, stale);
    if (!m_follow.isActive()) {
        const qint64 since = m_since_follow.isValid() ? m_since_follow.elapsed() : frame_ms;
        if (since >= frame_ms)
            follow_end();
        else
            m_follow.start(int(frame_ms - since));
    }
    if (m_accessible)
        m_accessible->rows_added(first, last);
}

// Scrolls to the last row and paints. The rows that come into view are shaped first, a slice at a
// time, so that no turn of the event loop goes to a whole screenful of new rows: when they take
// longer than a slice, the rest are shaped in the next turns, and the view then shows the end as
// it was when the follow began (rows added meanwhile come with the next frame). Painting moves the
// rows already on screen up as pixels; only what came into view is painted.
void LogView::follow_end() {
    m_follow.stop();
    if (m_stale < 0)
        return;
    if (m_follow_to < 0)
        m_follow_to = row_count() - 1;
    const int top = std::max(0, m_follow_to + 1 - visible_rows());
    if (!shape_rows(std::max(top, m_stale), m_follow_to)) {
        m_follow.start(0);
        return;
    }
    const int stale = std::exchange(m_stale, -1);
    {
        const LogScrollBar::Changes changes(verticalScrollBar());
        update_scroll_ranges();
        verticalScrollBar()->setValue(top);
    }
    const int from = std::max(0, (stale - verticalScrollBar()->value()) * m_row_height);
    viewport()->repaint(0, from, viewport()->width(), viewport()->height() - from);
    m_since_follow.start();
    if (m_follow_to < row_count() - 1) {
        m_stale = m_follow_to + 1;
        m_follow.start(frame_ms);
    }
    m_follow_to = -1;
}

bool LogView::shape_rows(int first, int last) {
    QElapsedTimer slice;
    slice.start();
    for (int row = first; row <= last; ++row) {
        if (m_layouts.contains(row))
            continue;
        if (row > first && slice.nsecsElapsed() >= shaping_slice_ns)
            return false;
        laid_out(row);
    }
    return true;
}

void LogView::rows_reset() {
    const LogScrollBar::Changes changes(verticalScrollBar());
    m_follow.stop();
    m_stale = -1;
    m_follow_to = -1;
    m_layouts.clear();
    m_widest = 0;
    m_anchor = m_current = -1;
    update_scroll_ranges();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
    if (m_accessible)
        m_accessible->rows_reset();
}

void LogView::selection_changed() {
    viewport()->update();
    if (m_accessible)
        m_accessible->selection_changed();
}

QRect LogView::row_rect(int row) const {
    const auto [first, last] = rows_on_screen();
    if (row < first || row > last)
        return {};
    return QRect(0, (row - first) * m_row_height, viewport()->width(), m_row_height);
}

std::pair<int, int> LogView::rows_on_screen() const {
    const int first = verticalScrollBar()->value();
    const int last = std::min(row_count() - 1, first + viewport()->height() / m_row_height);
    return {first, last};
}

const ShapedRow& LogView::laid_out(int row) {
    auto it = m_layouts.find(row);
    if (it == m_layouts.end()) {
        it = m_layouts.insert(row, m_shaper.shape(m_lines->line(row)));
        m_widest = std::max(m_widest, int(it->width()) + 1);
    }
    return *it;
}

// The first row logged would otherwise pay for finding and loading the fonts a log row needs
// (Japanese, emoji: tens of milliseconds on the UI thread) in the middle of a run's start. Once the
// window has been painted, a sample row is shaped and drawn off screen instead.
void LogView::warm_up_fonts() {
    QImage scratch(viewport()->size().boundedTo(QSize(400, 64)).expandedTo(QSize(1, 1)),
                   QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    painter.setFont(font());
    painter.setPen(foreground);
    m_shaper.shape(QStringLiteral("[00:00:00] ✅ 記事 articles_1.txt を保存しました"))
        .draw(painter, QPointF(0, 0));
}

void LogView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), background);
    if (!m_lines)
        return;
    const auto [first, last] = rows_on_screen();
    const int widest_before = m_widest;
    // Layouts of rows that have left the screen, and its edges, go; those a follow under way has
    // shaped stay.
    const int keep_to = std::max(last + 1, m_follow_to);
    for (auto it = m_layouts.begin(); it != m_layouts.end();)
        it = it.key() < first - 1 || it.key() > keep_to ? m_layouts.erase(it) : std::next(it);
    const int low = std::min(m_anchor, m_current);
    const int high = std::max(m_anchor, m_current);
    const int x = text_margin - horizontalScrollBar()->value();
    painter.setFont(font());
    // Only the rows the paint asks for (after a scroll, those that came into view), and the rows
    // beside them: a glyph may reach past its row (an underscore, an emoji), and the paint is
    // clipped to its area.
    const int from = std::max(0, first + std::max(0, event->rect().top()) / m_row_height - 1);
    const int to = std::min(row_count() - 1, first + event->rect().bottom() / m_row_height + 1);
    for (int row = from; row <= to; ++row) {
        const int y = (row - first) * m_row_height;
        const bool selected = has_selection() && row >= low && row <= high;
        if (selected)
            painter.fillRect(0, y, viewport()->width(), m_row_height, palette().color(QPalette::Highlight));
        painter.setPen(selected ? palette().color(QPalette::HighlightedText) : foreground);
        const ShapedRow& text = laid_out(row);
        text.draw(painter, QPointF(x, y + (m_row_height - int(text.height())) / 2));
    }
    // A wider row came on screen: the horizontal bar grows to reach it.
    if (m_widest != widest_before)
        update_scroll_ranges();
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const LogScrollBar::Changes changes(verticalScrollBar());
    const bool at_end = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    update_scroll_ranges();
    if (at_end)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        take_font_metrics();
        m_shaper.set_font(font());
        m_layouts.clear();
        m_widest = 0;
        update_scroll_ranges();
    }
    QAbstractScrollArea::changeEvent(event);
}

// What stays in view moves as pixels; Qt asks for a paint of what comes into view.
void LogView::scrollContentsBy(int dx, int dy) {
    viewport()->scroll(dx, dy * m_row_height);
}

int LogView::row_at(int y) const {
    const int row = verticalScrollBar()->value() + std::max(0, y) / m_row_height;
    return std::clamp(row, 0, std::max(0, row_count() - 1));
}

bool LogView::has_selection() const {
    return m_anchor >= 0 && m_current >= 0 && row_count() > 0;
}

QString LogView::plain_text() const {
    return row_count() > 0 ? m_lines->text(0, row_count() - 1) : QString();
}

std::pair<int, int> LogView::selected_rows() const {
    if (!has_selection())
        return {0, -1};
    return {std::min(m_anchor, m_current), std::max(m_anchor, m_current)};
}

QString LogView::selected_text() const {
    const auto [first, last] = selected_rows();
    return last >= first ? m_lines->text(first, last) : QString();
}

void LogView::select_rows(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, row_count() - 1);
    if (last < first)
        m_anchor = m_current = -1;
    else {
        m_anchor = first;
        m_current = last;
    }
    selection_changed();
}

void LogView::select_all() {
    if (row_count() > 0)
        select_rows(0, row_count() - 1);
}

void LogView::copy_selection() const {
    if (has_selection())
        QApplication::clipboard()->setText(selected_text());
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy_selection();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        select_all();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || row_count() == 0)
        return QAbstractScrollArea::mousePressEvent(event);
    const int row = row_at(int(event->position().y()));
    if (!(event->modifiers() & Qt::ShiftModifier) || m_anchor < 0)
        m_anchor = row;
    m_current = row;
    selection_changed();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0)
        return QAbstractScrollArea::mouseMoveEvent(event);
    const int y = int(event->position().y());
    // Dragging past an edge scrolls on.
    if (y < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (y >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const int row = row_at(std::min(y, viewport()->height() - 1));
    if (row == m_current)
        return viewport()->update();
    m_current = row;
    selection_changed();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    event->accept();
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("コピー"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(has_selection());
    connect(copy, &QAction::triggered, this, &LogView::copy_selection);
    QAction* all = menu.addAction(QStringLiteral("すべて選択"));
    all->setShortcut(QKeySequence::SelectAll);
    connect(all, &QAction::triggered, this, &LogView::select_all);
    menu.exec(event->globalPos());
}
