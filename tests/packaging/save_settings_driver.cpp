// Loaded into the installed program with LD_PRELOAD by the package test, it does what a person
// would once the main window is up: opens the settings, saves them, copies the whole activity log
// with the keyboard, prints it as "log: <line>" lines and closes the window. Nothing of the program
// is linked in; it finds the widgets by their texts as a person does.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The program's own wait for the credential store is bounded by seconds; this one only ends a run
// that went wrong.
constexpr qint64 give_up_ms = 60'000;

[[noreturn]] void give_up(const char* what) {
    std::fprintf(stderr, "save_settings_driver: %s\n", what);
    std::fflush(nullptr);
    std::_Exit(3);
}

template <class Widget> Widget* visible_widget(const std::function<bool(Widget*)>& matches) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (Widget* widget : top->findChildren<Widget*>())
            if (widget->isVisible() && matches(widget))
                return widget;
    }
    return nullptr;
}

QAbstractButton* button(const QString& text) {
    return visible_widget<QAbstractButton>([&](QAbstractButton* b) { return b->text() == text; });
}

// Calls `step` every 50 ms until it says it is done.
void repeat_until_done(const char* what, std::function<bool()> step) {
    auto* timer = new QTimer(qApp);
    auto* started = new QElapsedTimer;
    started->start();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (step()) {
            timer->deleteLater();
            delete started;
        } else if (started->elapsed() > give_up_ms) {
            give_up(what);
        }
    });
    timer->start(50);
}

QString copied_log() {
    QAbstractScrollArea* log = visible_widget<QAbstractScrollArea>(
        [](QAbstractScrollArea* view) { return view->accessibleName() == QStringLiteral("実行ログ"); });
    if (!log)
        return {};
    QTest::keySequence(log, QKeySequence::SelectAll);
    QTest::keySequence(log, QKeySequence::Copy);
    return QGuiApplication::clipboard()->text();
}

void print_log_and_close(const QString& log) {
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::printf("log: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle().startsWith(QStringLiteral("AI Tandrel Tool")))
            top->close();
}

void drive() {
    repeat_until_done("no ⚙ 設定 button", [] {
        QAbstractButton* open = button(QStringLiteral("⚙ 設定"));
        if (!open)
            return false;
        QTest::mouseClick(open, Qt::LeftButton);
        repeat_until_done("no 💾 設定を保存 button", [] {
            QAbstractButton* save = button(QStringLiteral("💾 設定を保存"));
            if (!save)
                return false;
            QTest::mouseClick(save, Qt::LeftButton);
            repeat_until_done("no line about the save in the log", [] {
                const QString log = copied_log();
                if (!log.contains(QStringLiteral("⚙ 設定を保存しました")) &&
                    !log.contains(QStringLiteral("❌ 設定の保存に失敗しました")))
                    return false;
                print_log_and_close(log);
                return true;
            });
            return true;
        });
        return true;
    });
}

} // namespace

// Runs when the program makes its application object, before its main window exists.
Q_COREAPP_STARTUP_FUNCTION(drive)
