/*
 * Lays out the main window as three stacked strips and diverts its close request to a handler. The
 * constructor leaves the window empty; build() must run before the public widget pointers are
 * used, as they are null until then. Qt's parent chain owns the widgets, so those pointers are
 * never deleted by hand. Closing follows a separate path: closeEvent() consults the stored
 * handler.
 */
#include "main_window.h"

#include "shell/app_style.h"
#include "shell/log_view.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* bar_button(const QString& text, const QString& background, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // The rule stays open until the end, so a colour can be slipped in: "#e1f5fe" yields
    // "QPushButton { padding: 4px 15px; background-color: #e1f5fe; }". An empty background adds no
    // colour.
    QString style = QStringLiteral("QPushButton { padding: 4px 15px; ");
    if (!background.isEmpty())
        style += QStringLiteral("background-color: %1; ").arg(background);
    button->setStyleSheet(style + QStringLiteral("}"));
    return button;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {}

// Call once: a widget accepts only one top-level layout.
void MainWindow::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* status_bar = new QFrame(this);
    status_bar->setFrameStyle(QFrame::NoFrame);
    status_bar->setLineWidth(1);
    auto* status_layout = new QHBoxLayout(status_bar);
    status_layout->setContentsMargins(11, 6, 11, 6);
    ai_status_label = new QLabel(status_bar);
    ai_status_label->setFont(gothic_font(10, true));
    ai_status_label->setStyleSheet(QStringLiteral("color: #0078D4; padding: 5px;"));
    status_layout->addWidget(ai_status_label);
    status_layout->addStretch(1);
    runs_label = new QLabel(status_bar);
    runs_label->setFont(gothic_font(10, true));
    runs_label->setStyleSheet(QStringLiteral("color: #0078D4; padding: 5px;"));
    status_layout->addWidget(runs_label);
    root->addWidget(status_bar);

    auto* button_bar = new QFrame(this);
    button_bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    button_bar->setLineWidth(1);
    auto* button_layout = new QHBoxLayout(button_bar);
    button_layout->setContentsMargins(10, 8, 10, 8);
    button_layout->setSpacing(10);
    csv_button = bar_button(QStringLiteral("📊 CSV生成"), QStringLiteral("#e1f5fe"), button_bar);
    html_button = bar_button(QStringLiteral("📝 HTML生成"), QStringLiteral("#f1f8e9"), button_bar);
    wp_button = bar_button(QStringLiteral("🌐 WordPress投稿"), QStringLiteral("#fff3e0"), button_bar);
    settings_button = bar_button(QStringLiteral("⚙ 設定"), {}, button_bar);
    button_layout->addWidget(csv_button);
    button_layout->addWidget(html_button);
    button_layout->addWidget(wp_button);
    // The stretch takes the spare width, which keeps the settings button at the right edge.
    button_layout->addStretch(1);
    button_layout->addWidget(settings_button);
    root->addWidget(button_bar);

    auto* log_area = new QFrame(this);
    auto* log_layout = new QVBoxLayout(log_area);
    log_layout->setContentsMargins(20, 10, 20, 10);
    log_layout->setSpacing(5);
    auto* heading = new QLabel(QStringLiteral("実行ログ"), log_area);
    heading->setFont(gothic_font(10, true));
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    log_layout->addWidget(heading);
    log_view = new LogView(log_area);
    log_view->setAccessibleName(heading->text());
    QFont console(QStringLiteral("Consolas"), 10);
    // Where Consolas is not installed, the hint steers Qt to another fixed-width font.
    console.setStyleHint(QFont::Monospace);
    log_view->setFont(console);
    log_layout->addWidget(log_view, 1);
    log_layout->addSpacing(5);
    // Only this strip has a stretch factor, so extra window height goes to the log.
    root->addWidget(log_area, 1);
}

// Replaces the earlier handler; an empty one restores ordinary closing.
void MainWindow::set_close_handler(std::function<void()> handler) {
    m_close_handler = std::move(handler);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_close_handler)
        return QWidget::closeEvent(event);
    // Refusing the event keeps the window open, so ending the program is left to the handler.
    event->ignore();
    m_close_handler();
}
