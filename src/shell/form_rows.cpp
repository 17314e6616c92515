/*
 * Builds a dialog's rows by appending items to Qt box layouts. FormRows and FormLine hold just a
 * pointer to their layout, so copies go on filling the same one. Rows appear in the order of the
 * calls, so end() belongs after the last of them.
 */
#include "form_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

void name_field_after(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    field->setAccessibleName(label->text());
}

FormLine& FormLine::add(QWidget* widget, int gap) {
    // A new row holds its stretch alone, so count() - 1 is 0. After add(w, 8) the gap is item 0,
    // the widget 1 and the stretch 2.
    this->gap(gap);
    // Before the stretch that keeps the row at its left.
    m_layout->insertWidget(m_layout->count() - 1, widget);
    return *this;
}

FormLine& FormLine::gap(int pixels) {
    if (pixels > 0)
        m_layout->insertSpacing(m_layout->count() - 1, pixels);
    return *this;
}

void FormRows::add(QWidget* widget, int above, int below) {
    add(widget, above, below, 0, {});
}

void FormRows::add_at_left(QWidget* widget, int above, int below) {
    add(widget, above, below, 0, Qt::AlignLeft);
}

void FormRows::add_growing(QWidget* widget, int above, int below) {
    add(widget, above, below, 1, {});
}

void FormRows::add(QWidget* widget, int above, int below, int stretch, Qt::Alignment alignment) {
    // Gaps of neighbouring rows add up: 6 below one and 4 above the next put 10 between them.
    gap(above);
    m_column->addWidget(widget, stretch, alignment);
    gap(below);
}

QLabel* FormRows::label(const QString& text, int above, int below) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    add(label, above, below);
    return label;
}

FormLine FormRows::line(int above, int below, int indent) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->setSpacing(0);
    // FormLine inserts at count() - 1, so this stretch must be in place before the row is handed
    // out.
    layout->addStretch(1);
    gap(above);
    m_column->addLayout(layout);
    gap(below);
    return FormLine(layout);
}

FormRows FormRows::nest(QWidget* holder, const QMargins& padding, int above, int below) {
    // Installs the column as the holder's layout, so `holder` must not have one yet.
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(padding);
    column->setSpacing(0);
    add(holder, above, below);
    return FormRows(column);
}

void FormRows::gap(int pixels) {
    if (pixels > 0)
        m_column->addSpacing(pixels);
}

void FormRows::end() {
    m_column->addStretch(1);
}
