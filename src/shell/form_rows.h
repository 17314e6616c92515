#pragma once

#include <QMargins>
#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// Ties a field to its label: the label's text becomes the field's accessible name, and the
// label's mnemonic focus goes to the field.
void name_field_after(QLabel* label, QWidget* field);

// Widgets side by side in one row, held at its left; what is left of its width stays empty. It
// has no spacing of its own: each gap is given where a widget is added.
class FormLine {
public:
    // Adds `widget` after what the row holds, `gap` pixels from it.
    FormLine& add(QWidget* widget, int gap = 0);
    // Space after what the row holds so far.
    FormLine& gap(int pixels);

private:
    friend class FormRows;
    explicit FormLine(QHBoxLayout* layout) : m_layout(layout) {}

    QHBoxLayout* m_layout;
};

// Lays a dialog's rows out top to bottom in a vertical layout. Each row comes with the gaps above
// and below it, on top of the layout's own spacing (a nested column has none).
class FormRows {
public:
    explicit FormRows(QVBoxLayout* column) : m_column(column) {}

    // Adds `widget` as the next row, `above` and `below` pixels from its neighbours.
    void add(QWidget* widget, int above = 0, int below = 0);
    // The same, at the row's left at the widget's own width.
    void add_at_left(QWidget* widget, int above = 0, int below = 0);
    // The same, taking the height the other rows leave.
    void add_growing(QWidget* widget, int above = 0, int below = 0);
    // A label row, aligned left.
    QLabel* label(const QString& text, int above = 0, int below = 0);
    // An empty row of widgets side by side, `indent` pixels in from the left.
    FormLine line(int above = 0, int below = 0, int indent = 0);
    // Makes `holder` the next row and gives it a column of its own inside `padding`.
    FormRows nest(QWidget* holder, const QMargins& padding, int above = 0, int below = 0);
    // Space after the rows so far.
    void gap(int pixels);
    // Below the last row: the height the rows leave stays empty.
    void end();

private:
    void add(QWidget* widget, int above, int below, int stretch, Qt::Alignment alignment);

    QVBoxLayout* m_column;
};
