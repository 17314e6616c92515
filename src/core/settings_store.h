#pragma once

#include "log_sink.h"
#include "password_sync.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class Clock;
class CredentialStore;
} // namespace platform

// Everything the program remembers between runs: an ordered map from key to JSON value, kept
// in config.json in the program directory. APP_PASSWORD lives in the credential store instead.
// One mutex guards every read, write and save, so it may be used from any thread.
class SettingsStore {
public:
    using Json = nlohmann::ordered_json;

    // `credentials` may be null: the password is then kept for this run only.
    SettingsStore(QString program_dir, platform::CredentialStore* credentials, platform::Clock& clock,
                  LogFn log);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    static const std::vector<std::pair<std::string, Json>>& defaults();

    // How long a save made on the UI thread waits for the credential store.
    static constexpr std::chrono::milliseconds ui_thread_store_wait = PasswordSync::ui_thread_store_wait;

    // Builds the map from the defaults and config.json. Writes nothing. When the file holds no
    // password, it is to be read from the credential store, but not here: the window needs no
    // password, and the store takes a while to answer. The read starts with
    // start_password_read(), or with the first reader or save that needs the password.
    void load_config();
    // Starts the credential store's read of the password, if it is still to be made; does not
    // wait for it. The dialogs that need the password call it as they open.
    void start_password_read();
    // Writes the password to the credential store when it changed, then the whole map to
    // config.json, replacing it atomically. Returns the error text on failure: the operating
    // system's for the file, or why the store did not take the password (config.json is then
    // still written, and the next save asks the store again). A password that config.json held
    // stays there until the store has taken it. Never holds the settings lock while it waits for
    // the store. A typed password waits for the store's read first (within the same wait) and is
    // compared and written only once that has answered; an empty one never removes an entry
    // the store has not yet been heard about.
    std::optional<QString> save_config_to_file();

    bool contains(const std::string& key) const;
    // For APP_PASSWORD, value() and text() first wait for the credential store's read, as a
    // save does (briefly on the UI thread); past that they give what the map holds so far.
    Json value(const std::string& key) const;
    // The stored value as text (numbers, booleans and other JSON values as their JSON text);
    // `fallback` only when the key is absent.
    QString text(const std::string& key, const QString& fallback = {}) const;
    // APP_PASSWORD as text() gives it, for a view that shows it: when the credential store has not
    // answered by then, `late_answer` runs on the UI thread with what the store holds once its
    // read answers, unless `context` has gone. UI thread.
    QString password_or_later(QObject* context, std::function<void(const QString&)> late_answer);
    bool flag(const std::string& key, bool fallback) const;

    void set(const std::string& key, Json value);
    void set_many(std::initializer_list<std::pair<std::string, Json>> values);
    void set_many(const std::vector<std::pair<std::string, Json>>& values);
    std::vector<std::string> keys() const;

    QString config_path() const;

private:
    void set_locked(const std::string& key, Json value);
    std::optional<QString> keep_broken_file_aside();

    QString m_program_dir;
    platform::Clock& m_clock;
    LogFn m_log;
    PasswordSync m_password;

    // Taken before m_mutex where both are needed. Saves write the file one at a time, in the order
    // they took their copy of the map, and without m_mutex, so readers never wait for the disk.
    std::mutex m_file_mutex;
    mutable std::mutex m_mutex;
    // APP_PASSWORD keeps its place here, empty: its value lives in m_password.
    Json m_map = Json::object();
    bool m_broken_file_pending = false; // guarded by m_file_mutex
};

// The log line of a settings save that failed: "❌ 設定の保存に失敗しました: {error}".
void log_failed_save(const LogFn& log, const QString& error);
