#include "text_area.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextBoundaryFinder>

ScrolledText create_scrolled_text(QWidget* parent, int lines) {
    auto* frame = new QFrame(parent);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QPlainTextEdit(frame);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAnywhere);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab goes on to the next field, as in every other field, so the keyboard never stays caught
    // in a text area; Qt has no other key that leaves one.
    text->setTabChangesFocus(true);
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
