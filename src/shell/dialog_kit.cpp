#include "dialog_kit.h"

#include "core/settings_store.h"

#include "native_dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

QPoint wizard_position(int main_x, int main_y, int main_width, int screen_width, int width) {
    int x = main_x + main_width + 10;
    if (x + width > screen_width) {
        x = main_x - width - 10;
        if (x < 0)
            x = 0;
    }
    return {x, main_y};
}

WizardWindow::WizardWindow(QWidget* owner, std::function<void(WizardWindow*)> on_close_box)
    : QWidget(owner, Qt::Window), m_on_close_box(std::move(on_close_box)) {}

void WizardWindow::closeEvent(QCloseEvent* event) {
    // The handler decides when the window goes away.
    event->ignore();
    if (m_on_close_box)
        m_on_close_box(this);
}

QFrame* build_content_frame(QWidget* window) {
    auto* outer = window->layout() ? window->layout() : new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(window);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(20, 10, 20, 10);
    outer->addWidget(frame);
    return frame;
}

ScrolledText create_scrolled_text(QWidget* parent, int lines) {
    auto* frame = new QFrame(parent);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QPlainTextEdit(frame);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAnywhere);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QFontMetrics metrics(text->font());
    const int frame_extra = 2 * text->frameWidth() + 2 * static_cast<int>(text->document()->documentMargin());
    text->setMinimumHeight(metrics.lineSpacing() * lines + frame_extra);
    // The field takes the frame's width; a fixed 80-character minimum would widen the dialog.
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(text);
    return {frame, text};
}

namespace {

// The user state of a block that continues the paragraph of the block before it.
constexpr int continued_paragraph = 1;

// Where `paragraph` is cut: a cut at most field_block_length after the one before, or at the next
// grapheme boundary when one character is longer than that.
QList<qsizetype> cuts_in(QStringView paragraph) {
    QList<qsizetype> cuts;
    if (paragraph.size() <= field_block_length)
        return cuts;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, paragraph.data(), paragraph.size());
    qsizetype start = 0;
    while (paragraph.size() - start > field_block_length) {
        boundaries.setPosition(start + field_block_length);
        qsizetype cut = boundaries.isAtBoundary() ? boundaries.position() : boundaries.toPreviousBoundary();
        if (cut <= start)
            cut = boundaries.toNextBoundary();
        if (cut <= start || cut >= paragraph.size())
            break;
        cuts.append(cut);
        start = cut;
    }
    return cuts;
}

// The characters that end a block when text is put into a document ("\r\n" ends one).
bool ends_block(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c == QChar(0xfdd0) || c == QChar(0xfdd1);
}

} // namespace

void set_field_text(QPlainTextEdit* field, const QString& text) {
    QString shown;
    shown.reserve(text.size());
    QList<bool> continued{false}; // per block of the field
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !ends_block(text.at(i)))
            continue;
        const QStringView paragraph = QStringView(text).sliced(start, i - start);
        qsizetype from = 0;
        for (const qsizetype cut : cuts_in(paragraph)) {
            shown.append(paragraph.sliced(from, cut - from)).append(QLatin1Char('\n'));
            continued.append(true);
            from = cut;
        }
        shown.append(paragraph.sliced(from));
        if (i < text.size()) {
            shown.append(text.at(i));
            if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                shown.append(text.at(++i));
            continued.append(false);
        }
        start = i + 1;
    }
    field->setPlainText(shown);
    const bool cut_any = continued.contains(true);
    if (cut_any) {
        QTextBlock block = field->document()->firstBlock();
        for (const bool continues : continued) {
            if (continues)
                block.setUserState(continued_paragraph);
            block = block.next();
        }
    }
    field->setUndoRedoEnabled(!cut_any);
}

QString field_text(const QPlainTextEdit* field) {
    QString text = field->toPlainText();
    // Each block separator is one character of the plain text, at the position before its block.
    const QTextDocument* document = field->document();
    for (QTextBlock block = document->lastBlock(); block.isValid(); block = block.previous()) {
        if (block.userState() == continued_paragraph && block.position() > 0)
            text.remove(block.position() - 1, 1);
    }
    return text;
}

BrowseField::BrowseField(const QString& button_text, Chooser chooser, const QString& filter, QWidget* parent)
    : QWidget(parent), m_chooser(chooser), m_filter(filter), m_entry(new QLineEdit(this)),
      m_button(new QPushButton(button_text, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_entry, 1);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &BrowseField::browse);
}

void BrowseField::browse() {
    // The chooser runs its own event loop, in which the dialog may be closed (hidden, destroyed
    // only once that loop has ended) or closed and destroyed; its answer then has nowhere to go.
    const QPointer<BrowseField> alive(this);
    const QPointer<QWidget> dialog = window();
    const bool dialog_shown = dialog->isVisible();
    const QString answer = m_chooser == Chooser::Folder ? native_dialogs::existing_directory(this)
                                                        : native_dialogs::open_file_name(this, m_filter);
    if (!alive || !dialog || (dialog_shown && !dialog->isVisible()))
        return;
    m_entry->setText(answer);
    Q_EMIT chosen(answer);
}

namespace {

class WheelBlocker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void make_wheel_proof(QWidget* picker) {
    picker->installEventFilter(new WheelBlocker(picker));
    picker->setProperty("wheel_proof", true);
}

void report_failed_save(const LogFn& log, StatusLine* status, const QString& error) {
    log_failed_save(log, error);
    if (status)
        status->set_status(QStringLiteral("❌ 設定の保存に失敗しました"), QStringLiteral("red"));
}

QFont gothic_font(int point_size, bool bold) {
    QFont font(QStringLiteral("MS Gothic"), point_size);
    font.setBold(bold);
    return font;
}

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setFont(gothic_font(10, true));
    setAlignment(Qt::AlignCenter);
    setContentsMargins(0, 5, 0, 5);
    set_status({}, QStringLiteral("red"));
}

void StatusLine::set_status(const QString& text, const QString& color) {
    m_text = text;
    m_color = color;
    m_progress.clear();
    show(text, color);
}

void StatusLine::show_progress(const QString& text) {
    m_progress = text;
    show(text, QStringLiteral("black"));
}

void StatusLine::clear_progress() {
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
