#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>

class LogView;

// The activity log on the accessibility bus, the way Qt shows its list views: a list whose children
// are its rows, each an item named by its text, with the selection and an event when rows are
// added. A row's interface is made when a client asks for it and kept while its row is held, so a
// million lines cost nothing until they are read.
class LogViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit LogViewAccessible(LogView* view);
    ~LogViewAccessible() override;

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The table of one column.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return 1; }
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    LogView* view() const;
    // Called by the view: rows `first` to `last` were added, every row was let go, the selection
    // changed. Each tells the listening client.
    void rows_added(int first, int last);
    void rows_reset();
    void selection_changed();

private:
    void forget_rows();

    mutable QHash<int, QAccessible::Id> m_rows;
};

// Makes LogView's interface the one Qt gives for it; once per process.
void install_log_view_accessibility();
