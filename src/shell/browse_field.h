#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

// A one-line entry with a button that opens a chooser; the chooser's answer replaces the entry's
// text, and a cancelled chooser empties it. An answer that comes after the field's window was
// closed or destroyed is dropped.
class BrowseField : public QWidget {
    Q_OBJECT
public:
    enum class Chooser { OpenFile, Folder };
    BrowseField(const QString& button_text, Chooser chooser, const QString& filter,
                QWidget* parent = nullptr);

    QLineEdit* entry() const { return m_entry; }
    QPushButton* button() const { return m_button; }

Q_SIGNALS:
    // After the entry has taken the chooser's answer.
    void chosen(const QString& text);

private:
    void browse();

    Chooser m_chooser;
    QString m_filter;
    QLineEdit* m_entry;
    QPushButton* m_button;
};
