// The settings dialog over a credential store that answers after the dialog's brief wait, as a
// locked keyring does that the person unlocks while the dialog is open. Started on a bus whose
// keyring the test holds still:
//
//   password_dialog_scenario <program dir> seed=<password>   stores the password and ends
//   password_dialog_scenario <program dir> <how>
//
// opens the settings dialog, prints "opened: <password field>", waits until the store's read has
// answered (the test lets the keyring go on once it has seen that line), changes the user name and
// saves. <how> is one of: "untouched", the dialog hears the answer before the save; "save-at-once",
// the save comes before the dialog has heard it; "typed=<text>", the person types a password while
// the store is silent. Then prints "answered: <password field>" (before the save), "log: <last log
// line>" and "store holds: <password>" or "store holds nothing".
#include "app/main_window.h"
#include "app/tandrel_app.h"
#include "core/settings_store.h"
#include "platform/clock.h"
#include "platform/credential_store.h"
#include "settings/ui/settings_dialog.h"
#include "shell/log_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const QString service = QStringLiteral("tandrel-dialog-scenario");
const QString password_key = QStringLiteral("APP_PASSWORD");

void print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 3)
        return 2;
    const QString how = QString::fromLocal8Bit(argv[2]);
    platform::CredentialStore credentials(service);
    if (how.startsWith(QStringLiteral("seed="))) {
        const auto written = credentials.write(password_key, how.mid(5));
        print(written.ok ? QStringLiteral("seeded") : QStringLiteral("not seeded: ") + written.error);
        return written.ok ? 0 : 1;
    }

    platform::SystemClock clock;
    auto* window = new MainWindow;
    TandrelApp app(window, QString::fromLocal8Bit(argv[1]), clock, &credentials);
    window->show();
    app.open_settings();
    auto* dialog = window->findChild<SettingsDialog*>();
    if (!dialog)
        return 3;
    if (how.startsWith(QStringLiteral("typed=")))
        dialog->app_password->setText(how.mid(6));
    print(QStringLiteral("opened: ") + dialog->app_password->text());

    // A worker waits the store's whole bound for its read; the UI thread waits for the worker
    // without handling events, so the dialog has not heard the answer yet.
    std::thread([&app] { (void)app.settings().text("APP_PASSWORD"); }).join();
    if (how != QStringLiteral("save-at-once"))
        QCoreApplication::processEvents();
    print(QStringLiteral("answered: ") + dialog->app_password->text());

    dialog->username->setText(QStringLiteral("editor"));
    dialog->save_button->click();
    print(QStringLiteral("log: ") + window->log_view->plain_text().split(QLatin1Char('\n')).last());
    const auto stored = credentials.read(password_key);
    print(stored.value ? QStringLiteral("store holds: ") + *stored.value
                       : QStringLiteral("store holds nothing"));
    // Workers and the store's thread may still run: end at once, as the program does.
    std::fflush(nullptr);
    std::_Exit(0);
}
