// Runs settings-store steps against whatever credential store the session bus offers, and prints
// what happened, one line each, so a test can put the process on a bus of its choosing.
//
//   password_scenario <program dir> <store bound ms> <step>...
//
// Steps: load | worker-read | set-password=<text> | save | worker-save | read-during-worker-save
// Lines: "log: <line>", "load ms: <n>", "password: <text>", "password ms: <n>", "save: ok" or
// "save: failed: <error>", "save ms: <n>", "read during the save: <LAST_TAG>", "read ms: <n>".
//
// read-during-worker-save needs a store that never answers (TANDREL_STORE_CALLS set, see
// hung_secret_service) and ends the process, the save still waiting: it is the last step.
#include "manual_clock.h"

#include "core/settings_store.h"
#include "platform/credential_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

void print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Reads the password on the calling thread, which waits for the store's read as it must.
void read_password_and_print(const SettingsStore& store) {
    QElapsedTimer timer;
    timer.start();
    const QString password = store.text("APP_PASSWORD");
    const qint64 elapsed = timer.elapsed();
    print(QStringLiteral("password: ") + password);
    print(QStringLiteral("password ms: %1").arg(elapsed));
}

void save_and_print(SettingsStore& store) {
    QElapsedTimer timer;
    timer.start();
    const std::optional<QString> error = store.save_config_to_file();
    const qint64 elapsed = timer.elapsed();
    print(error ? QStringLiteral("save: failed: ") + *error : QStringLiteral("save: ok"));
    print(QStringLiteral("save ms: %1").arg(elapsed));
}

// Waits until the store has taken a call, as the file it keeps of them says.
bool store_has_a_call() {
    const QString calls = QString::fromLocal8Bit(qgetenv("TANDREL_STORE_CALLS"));
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(calls).size() == 0) {
        if (calls.isEmpty() || waited.hasExpired(60000))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc < 3)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const std::chrono::milliseconds bound(std::atol(argv[2]));
    ManualClock clock;
    platform::CredentialStore credentials(QStringLiteral("tandrel-password-scenario"), bound);
    SettingsStore store(dir, &credentials, clock,
                        [](const QString& line) { print(QStringLiteral("log: ") + line); });

    for (int i = 3; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "load") {
            QElapsedTimer timer;
            timer.start();
            store.load_config();
            print(QStringLiteral("load ms: %1").arg(timer.elapsed()));
            read_password_and_print(store);
        } else if (step == "worker-read") {
            std::thread worker([&store] { read_password_and_print(store); });
            worker.join();
        } else if (step.starts_with("set-password=")) {
            store.set("APP_PASSWORD", step.substr(std::string("set-password=").size()));
        } else if (step == "save") {
            save_and_print(store);
        } else if (step == "worker-save") {
            std::thread worker([&store] { save_and_print(store); });
            worker.join();
        } else if (step == "read-during-worker-save") {
            // Another thread reads and writes settings while a save waits for the store: once the
            // store has the save's call, which it never answers, the save waits out its bound.
            std::thread([&store] { save_and_print(store); }).detach();
            if (!store_has_a_call())
                return 3;
            QElapsedTimer timer;
            timer.start();
            const QString user = store.text("USERNAME");
            store.set("LAST_TAG", user.toStdString() + "x");
            const qint64 elapsed = timer.elapsed();
            print(QStringLiteral("read during the save: ") + store.text("LAST_TAG"));
            print(QStringLiteral("read ms: %1").arg(elapsed));
            // The save is abandoned, as closing the program abandons it.
            std::fflush(nullptr);
            std::_Exit(0);
        } else {
            return 2;
        }
    }
    return 0;
}
