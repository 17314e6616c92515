#pragma once

#include "core/log_sink.h"

#include <QLabel>
#include <QPoint>
#include <QWidget>

#include <functional>

class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Pieces the four dialogs share: the dialog window, its placement, the content frame, the scrolled
// text area, browse fields, wheel-proof pickers and the status line.

// Where a dialog of `width` goes beside a main window at (main_x, main_y) that is `main_width`
// wide, on a screen `screen_width` wide: 10 pixels to its right, or, when its right edge would pass
// the screen's, 10 pixels to its left but never left of 0. Always level with the main window's top.
QPoint wizard_position(int main_x, int main_y, int main_width, int screen_width, int width);

// A dialog: a top-level window owned by the main window, not modal. Its close box calls the
// handler instead of closing by itself.
class WizardWindow : public QWidget {
    Q_OBJECT
public:
    WizardWindow(QWidget* owner, std::function<void(WizardWindow*)> on_close_box);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void(WizardWindow*)> m_on_close_box;
};

// The frame that holds a dialog's widgets: 20 pixels of padding left and right, 10 top and bottom.
QFrame* build_content_frame(QWidget* window);

struct ScrolledText {
    QFrame* frame;
    QPlainTextEdit* text;
};
// A multi-line field `lines` high and 80 characters wide, wrapped at any character, with its
// vertical scroll bar at the right.
ScrolledText create_scrolled_text(QWidget* parent, int lines);

// The longest block a multi-line field lays out. Qt lays a paragraph out whole, again at each
// resize, and some characters cost far more than letters (an emoji with a skin tone or a flag costs
// a picture decode per glyph): one stored paragraph of 50,000 of them held a dialog for half a
// minute. Only the blocks in view are laid out, so a block of this many characters keeps each
// layout short.
inline constexpr int field_block_length = 1000;

// Puts `text` into a multi-line field, a paragraph longer than field_block_length shown as several
// blocks cut between characters as they are seen; the blocks after a cut are marked so that
// field_text() gives the paragraph back whole. Undo is off while the field holds such cuts: a
// cut taken away and brought back by undo would come back as a real line break.
void set_field_text(QPlainTextEdit* field, const QString& text);
// The field's text as toPlainText() gives it, with the cuts of set_field_text() joined again.
QString field_text(const QPlainTextEdit* field);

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

// The mouse wheel over `picker` changes nothing and reaches no other handler.
void make_wheel_proof(QWidget* picker);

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

// A settings save that failed must not pass unnoticed, nor leave an earlier "saved" line standing
// as if it were this one's: one log line with the reason, and the status line (when the dialog
// has one) in red. The values stay in the store either way.
void report_failed_save(const LogFn& log, StatusLine* status, const QString& error);

// Label and heading font.
QFont gothic_font(int point_size, bool bold);
