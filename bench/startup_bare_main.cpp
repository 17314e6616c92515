// The baseline for the start-up benchmarks: a plain Qt Widgets program showing the main window's
// widgets with the same texts and fonts, without settings, credential store, style or style sheets.
#include "startup_probe.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

// Control normally doesn't come back from the event loop: the watcher ends the process inside it.
// The probe reads the arguments first because QApplication may take out those it recognises.
int main(int argc, char* argv[]) {
    const StartupProbe probe = StartupProbe::from_arguments(argc, argv);
    QApplication application(argc, argv);

    QFont gothic(QStringLiteral("MS Gothic"), 10);
    // Set before the labels get the font, since each keeps its own copy.
    gothic.setBold(true);

    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("AI Tandrel Tool - Orvane Custom Edition"));
    window->resize(700, 850);
    auto* root = new QVBoxLayout(window);

    auto* status = new QLabel(QStringLiteral("現在のAI: 🔬 LM Studio モード"), window);
    status->setFont(gothic);
    root->addWidget(status);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("📊 CSV生成"), window));
    buttons->addWidget(new QPushButton(QStringLiteral("📝 HTML生成"), window));
    buttons->addWidget(new QPushButton(QStringLiteral("🌐 WordPress投稿"), window));
    // The stretch takes the row's spare width, which pushes the last button to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(new QPushButton(QStringLiteral("⚙ 設定"), window));
    root->addLayout(buttons);

    auto* heading = new QLabel(QStringLiteral("実行ログ"), window);
    heading->setFont(gothic);
    root->addWidget(heading);
    auto* log_view = new QPlainTextEdit(window);
    log_view->setReadOnly(true);
    log_view->setFont(QFont(QStringLiteral("Consolas"), 10));
    // Stretch factor 1 gives the log view the height the other rows leave.
    root->addWidget(log_view, 1);

    // The filter must be in place before the window shows, or the first paint could pass unseen.
    probe.watch(window);
    window->show();
    return QApplication::exec();
}
