/*
 * Keeps the dialog's own text and a progress text for one label. Both are drawn by show(), and
 * clear_progress brings the dialog's back from m_text and m_color.
 */
#include "status_line.h"

#include "app_style.h"

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setFont(gothic_font(10, true));
    setAlignment(Qt::AlignCenter);
    setContentsMargins(0, 5, 0, 5);
    set_status({}, QStringLiteral("red"));
}

void StatusLine::set_status(const QString& text, const QString& color) {
    m_text = text;
    m_color = color;
    // Otherwise shows_progress would still report a text that has left the label.
    m_progress.clear();
    show(text, color);
}

void StatusLine::show_progress(const QString& text) {
    m_progress = text;
    show(text, QStringLiteral("black"));
}

void StatusLine::clear_progress() {
    // Repeated calls with no progress showing leave the label untouched.
    if (m_progress.isEmpty())
        return;
    m_progress.clear();
    show(m_text, m_color);
}

QString StatusLine::color() const {
    return m_shown_color;
}

void StatusLine::show(const QString& text, const QString& color) {
    setText(text);
    // A new style sheet costs a style pass; a ticking count changes only the text.
    if (color != m_shown_color) {
        m_shown_color = color;
        setStyleSheet(QStringLiteral("color: %1;").arg(color));
    }
}
