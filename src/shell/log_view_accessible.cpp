/*
 * Presents the log view to assistive tools as a one-column table whose rows are list items. Qt
 * calls make_interface for a LogView, and the LogViewAccessible it returns builds a row's
 * interface on first request and keeps its id in m_rows. A row holds no text, just a guarded view
 * pointer and an index, so its answers are read from the view at the time of the call. In the
 * other direction the view calls rows_added, rows_reset and selection_changed, which pass its
 * changes on as accessibility events.
 */
#include "log_view_accessible.h"

#include "log_view.h"

#include <QPointer>

#include <algorithm>

namespace {

// One row of the log: an item of the list, named by its text.
class LogRowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    LogRowAccessible(LogView* view, int row) : m_view(view), m_row(row) {}

    // A client may hold this object after the view or the row has gone: the QPointer turns null
    // with the view, and the index is checked against the current count. With 5 rows held, index 4
    // is valid and index 5 is not.
    bool isValid() const override { return m_view && m_row < m_view->row_count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QAccessibleInterface* list = table();
        return list ? list->window() : nullptr;
    }
    QAccessibleInterface* parent() const override { return table(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text type) const override {
        if (!isValid() || (type != QAccessible::Name && type != QAccessible::Value))
            return {};
        return m_view->lines()->line(m_row);
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        // row_rect works in viewport coordinates while accessibility clients expect screen ones. A
        // row at (0, 30) in a viewport whose corner is at (100, 200) on screen is reported at
        // (100, 230).
        const QRect inside = m_view->row_rect(m_row);
        return inside.isEmpty() ? QRect()
                                : QRect(m_view->viewport()->mapToGlobal(inside.topLeft()), inside.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = true;
        state.readOnly = true;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selected = isSelected();
        // An empty rectangle is how the view tells that the row has no place on screen at present.
        if (m_view->row_rect(m_row).isEmpty()) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

    // The cast matters: the cell interface is the second base, at another address than the object
    // itself, and the void* result would lose that offset if `this` were returned directly.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                       : nullptr;
    }

    bool isSelected() const override {
        if (!isValid())
            return false;
        // Both ends are inclusive. An empty selection has its last row before its first, as in 0
        // to -1, so no row passes both tests.
        const auto [first, last] = m_view->selected_rows();
        return m_row >= first && m_row <= last;
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    // Looked up through the view on each call, so a row keeps no pointer to a list interface that
    // may have been deleted; null once the view is gone.
    QAccessibleInterface* table() const override { return QAccessible::queryAccessibleInterface(m_view); }

private:
    QPointer<LogView> m_view;
    int m_row;
};

QAccessibleInterface* make_interface(const QString& class_name, QObject* object) {
    // The cast below relies on both the class name and the widget check. A null result tells Qt
    // that this factory has nothing for the object.
    if (class_name == QLatin1String("LogView") && object && object->isWidgetType())
        return new LogViewAccessible(static_cast<LogView*>(object));
    return nullptr;
}

} // namespace

void install_log_view_accessibility() {
    // A function-local static is initialised once, so further calls leave the factory list as it
    // is.
    static const bool installed = [] {
        QAccessible::installFactory(make_interface);
        return true;
    }();
    Q_UNUSED(installed);
}

LogViewAccessible::LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::List) {
    // Gives the view the way back to this object for reporting its changes; the destructor takes
    // it away again.
    view->m_accessible = this;
}

LogViewAccessible::~LogViewAccessible() {
    // The view may already be gone, or may point at a newer interface, which must keep its place.
    if (LogView* shown = view(); shown && shown->m_accessible == this)
        shown->m_accessible = nullptr;
    forget_rows();
}

LogView* LogViewAccessible::view() const {
    return static_cast<LogView*>(widget());
}

void* LogViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LogViewAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiSelectable = true;
    state.extSelectable = true;
    return state;
}

int LogViewAccessible::rowCount() const {
    return view()->row_count();
}

int LogViewAccessible::childCount() const {
    return rowCount();
}

QAccessibleInterface* LogViewAccessible::child(int index) const {
    if (index < 0 || index >= rowCount())
        return nullptr;
    // The id is stored rather than the pointer, so a second request for the same row returns the
    // object registered the first time.
    if (const auto known = m_rows.constFind(index); known != m_rows.constEnd())
        return QAccessible::accessibleInterface(*known);
    auto* row = new LogRowAccessible(view(), index);
    // Registration hands the row to Qt's cache, which owns it from then on; forget_rows gives it
    // back for deletion through the id.
    m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

QAccessibleInterface* LogViewAccessible::cellAt(int row, int column) const {
    return column == 0 ? child(row) : nullptr;
}

int LogViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // The parent test comes first so that a row of another list, whose index would mean nothing
    // here, gives -1.
    if (!child || child->parent() != this || child->role() != QAccessible::ListItem)
        return -1;
    auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
    return cell ? cell->rowIndex() : -1;
}

QAccessibleInterface* LogViewAccessible::childAt(int x, int y) const {
    const QPoint inside = view()->viewport()->mapFromGlobal(QPoint(x, y));
    if (!view()->viewport()->rect().contains(inside))
        return QAccessibleWidget::childAt(x, y);
    // Only the rows on screen are tested, so the cost doesn't grow with the length of the log. A
    // point inside the viewport but on no row gives null.
    const auto [first, last] = view()->rows_on_screen();
    for (int row = first; row <= last; ++row)
        if (view()->row_rect(row).contains(inside))
            return child(row);
    return nullptr;
}

QAccessibleInterface* LogViewAccessible::focusChild() const {
    const int current = view()->current_row();
    return view()->hasFocus() && current >= 0 ? child(current) : nullptr;
}

int LogViewAccessible::selectedRowCount() const {
    const auto [first, last] = view()->selected_rows();
    // Rows 3 to 5 count as 3, and the empty run 0 to -1 as 0; the maximum keeps a run that ends
    // further before its start from giving a negative count.
    return std::max(0, last - first + 1);
}

QList<int> LogViewAccessible::selectedRows() const {
    const auto [first, last] = view()->selected_rows();
    QList<int> rows;
    for (int row = first; row <= last; ++row)
        rows.append(row);
    return rows;
}

QList<QAccessibleInterface*> LogViewAccessible::selectedCells() const {
    // Each selected row that was not asked for before gets its interface here, so selecting a
    // large part of the log costs as many objects.
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows())
        cells.append(child(row));
    return cells;
}

bool LogViewAccessible::isRowSelected(int row) const {
    const auto [first, last] = view()->selected_rows();
    return row >= first && row <= last;
}

// The view selects one run of rows: a row next to it extends it, any other starts a new one.
bool LogViewAccessible::selectRow(int row) {
    if (row < 0 || row >= rowCount())
        return false;
    // With rows 3 to 5 selected, row 6 gives 3 to 6, row 2 gives 2 to 5, row 4 changes nothing and
    // row 9 gives 9 alone.
    const auto [first, last] = view()->selected_rows();
    if (last >= first && row >= first - 1 && row <= last + 1)
        view()->select_rows(std::min(first, row), std::max(last, row));
    else
        view()->select_rows(row, row);
    return true;
}

// Only an end of the run can leave it, as the run stays one.
bool LogViewAccessible::unselectRow(int row) {
    // A row that isn't selected counts as done. From rows 3 to 5, leaving out 3 gives 4 to 5,
    // leaving out 5 gives 3 to 4, and 4 is refused because it would split the run.
    const auto [first, last] = view()->selected_rows();
    if (row < first || row > last)
        return true;
    // Tested before the two ends, since a single row is both of them; the selection is then
    // emptied as 0 to -1.
    if (first == last)
        view()->select_rows(0, -1);
    else if (row == first)
        view()->select_rows(first + 1, last);
    else if (row == last)
        view()->select_rows(first, last - 1);
    else
        return false;
    return true;
}

void LogViewAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
    // After other changes the row interfaces stay, each still answering for the index it was made
    // with.
    if (event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset)
        forget_rows();
}

void LogViewAccessible::rows_added(int first, int last) {
    QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::RowsInserted);
    event.setFirstRow(first);
    event.setLastRow(last);
    event.setFirstColumn(0);
    event.setLastColumn(0);
    QAccessible::updateAccessibility(&event);
}

void LogViewAccessible::rows_reset() {
    // The rows' interfaces go whether or not the event reaches modelChange().
    forget_rows();
    // If this event does reach modelChange, its forget_rows finds m_rows already empty and does
    // nothing.
    QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}

void LogViewAccessible::selection_changed() {
    // One event stands for the whole change, however many rows it touched; a client reads the
    // selection again to learn which.
    QAccessibleEvent event(this, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
}

void LogViewAccessible::forget_rows() {
    // Deleting by id destroys the row object too, so pointers handed out by child() are dead after
    // this. Clearing the hash then makes the next request build a new row.
    for (const QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
    m_rows.clear();
}
