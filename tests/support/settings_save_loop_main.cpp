// Saves settings over and over in a program directory, so a test can kill it mid-save; or, with
// --password-once, sets a password, saves twice and prints what it logged.
#include "manual_clock.h"

#include "core/settings_store.h"
#include "platform/credential_store.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const bool password_once = argc > 2 && std::string(argv[2]) == "--password-once";
    ManualClock clock;
    platform::CredentialStore credentials(QStringLiteral("tandrel-save-loop"), std::chrono::seconds(20));
    SettingsStore store(dir, &credentials, clock, [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
    store.load_config();

    if (password_once) {
        store.set("APP_PASSWORD", "s3cret-value");
        for (int i = 0; i < 2; ++i)
            if (auto error = store.save_config_to_file())
                return 1;
        std::printf("password in memory: %s\n", store.text("APP_PASSWORD").toUtf8().constData());
        return 0;
    }

    // Large values make each save take long enough to be caught in the middle.
    for (long i = 0;; ++i) {
        store.set("LAST_PROMPT", std::string(200000, static_cast<char>('a' + i % 26)));
        if (auto error = store.save_config_to_file())
            return 1;
        if (i == 0) {
            std::printf("saved\n");
            std::fflush(stdout);
        }
    }
}
