/*
 * Builds labelled fields and coloured buttons, sizes entries from their font and style, and logs a
 * worker that fails to start.
 */
#include "dialog_pieces.h"

#include "core/worker_start.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

void name_field_after(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    field->setAccessibleName(label->text());
}

QPushButton* make_run_button(const QString& text, const QString& background, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; padding: 4px; }"
                                         "QPushButton:disabled { color: #a3a3a3; }")
                              .arg(background));
    // Two text lines plus 12 pixels: a line spacing of 16 gives 2 * 16 + 12 = 44.
    button->setMinimumHeight(2 * button->fontMetrics().lineSpacing() + 12);
    return button;
}

QPushButton* make_plain_button(const QString& text, const QString& background, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // Without a background no style sheet is set, and the button keeps the style's native look.
    if (!background.isEmpty())
        button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; padding: 4px; }").arg(background));
    return button;
}

void set_entry_width_in_chars(QLineEdit* entry, int chars) {
    // Measures `chars` zeros in the entry's present font and adds 4 pixels; the style then adds
    // its frame. The result is a fixed width, so a font set afterwards does not change it.
    const int text_width = entry->fontMetrics().horizontalAdvance(QString(chars, u'0')) + 4;
    QStyleOptionFrame option;
    option.initFrom(entry);
    option.lineWidth = entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, entry);
    const QSize size = entry->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                        QSize(text_width, entry->sizeHint().height()), entry);
    entry->setFixedWidth(size.width());
}

bool start_logged_worker(const RunContext& context, std::shared_ptr<RunProgress> progress,
                         std::function<void()> run) {
    const WorkerStart start = start_worker(std::move(progress), std::move(run));
    // The caller still has to act on false; this adds only the log line.
    if (!start.started)
        context.log(QStringLiteral("❌ 実行を開始できませんでした: %1").arg(start.failure));
    return start.started;
}
