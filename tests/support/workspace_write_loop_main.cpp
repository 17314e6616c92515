// Writes one kind of workspace file over and over, each version different in size and content,
// so a test can kill it at random moments and then check the file it left behind.
//
//   workspace_write_loop <program dir> settings|settings-with-password|table|article
//
// settings-with-password saves beside a credential store and with a password set, which must never
// reach config.json.
// Prints the number of each version once it is written, so the test knows which versions the file
// may hold after a kill: the last one printed, or the next if the kill came before its number got
// out. Every version follows the rules that workspace_versions.h checks: a torn or mixed file
// breaks them.
#include "manual_clock.h"
#include "workspace_versions.h"

#include "core/article_files.h"
#include "core/keyword_table.h"
#include "core/settings_store.h"
#include "platform/credential_store.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

void written(long version) {
    std::printf("%ld\n", version);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv); // the credential store's thread needs one
    if (argc != 3)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const std::string kind = argv[2];

    if (kind == "settings" || kind == "settings-with-password") {
        const bool with_password = kind == "settings-with-password";
        ManualClock clock;
        platform::CredentialStore credentials(QStringLiteral("tandrel-write-loop"), std::chrono::seconds(20));
        SettingsStore store(dir, with_password ? &credentials : nullptr, clock, [](const QString&) {});
        store.load_config();
        if (with_password)
            store.set("APP_PASSWORD", "write-loop-secret");
        for (long version = 0;; ++version) {
            store.set("LAST_PROMPT", settings_version(version).toStdString());
            if (store.save_config_to_file())
                return 1;
            written(version);
        }
    }
    if (kind == "table") {
        const QString table = dir + QStringLiteral("/keywords.csv");
        for (long version = 0;; ++version) {
            // Mostly appends, now and then an overwrite that starts the table again.
            const TableMode mode = version % 8 == 0 ? TableMode::overwrite : TableMode::append;
            if (!table_writing(table, mode, table_version_rows(version), RowNumbering::numbered).ok())
                return 1;
            written(version);
        }
    }
    if (kind == "article") {
        const QString folder = article_folder(dir);
        for (long version = 0;; ++version) {
            if (!write_article_file(folder, u"1", article_version(version)).ok())
                return 1;
            written(version);
        }
    }
    return 2;
}
