#pragma once

#include <QLabel>
#include <QString>

// A dialog's status line: red, bold, centred; text and colour always change together.
class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);
    // The dialog's own texts. One replaces a progress text that was showing.
    void set_status(const QString& text, const QString& color);
    // What a run is waiting for, in black, over the dialog's text until cleared or replaced.
    void show_progress(const QString& text);
    // Back to the dialog's last text and colour.
    void clear_progress();
    bool shows_progress() const { return !m_progress.isEmpty(); }
    QString color() const;

private:
    void show(const QString& text, const QString& color);

    QString m_text;
    QString m_color;
    QString m_progress;
    QString m_shown_color;
};
