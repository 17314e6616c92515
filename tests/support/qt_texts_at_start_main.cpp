// The program itself, started through its own entry: prints Qt's own texts as the program shows
// them once started (a message box's yes and no, a text field's copy), then closes its main window
// as the person would. The program directory is this executable's folder.
//
// Lines: "yes: <text>", "no: <text>", "copy: <text>".
#include "app/app_start.h"
#include "app/main_window.h"
#include "app/tandrel_app.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[]) {
    run_tandrel_tool(argc, argv, [](TandrelApp& app) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        std::printf("yes: %s\n", qUtf8Printable(box.button(QMessageBox::Yes)->text()));
        std::printf("no: %s\n", qUtf8Printable(box.button(QMessageBox::No)->text()));
        QLineEdit field;
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        // The menu's entries end in their keys, as the shortcut's text reads in the same language.
        const QString copy_keys = QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
        for (QAction* action : menu->actions())
            if (action->text().section(QLatin1Char('\t'), 1) == copy_keys)
                std::printf("copy: %s\n", qUtf8Printable(action->text().section(QLatin1Char('\t'), 0, 0)));
        QMetaObject::invokeMethod(
            app.main_window(), [&app] { app.main_window()->close(); }, Qt::QueuedConnection);
    });
}
