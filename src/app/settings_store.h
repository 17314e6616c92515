#pragma once

#include "log_sink.h"

#include <QString>
#include <nlohmann/json.hpp>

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

    static const std::vector<std::pair<std::string, Json>>& defaults();

    // Builds the map from the defaults and config.json. Writes nothing.
    void load_config();
    // Writes the whole map to config.json, replacing it atomically, and the password to the
    // credential store when it changed. Returns the operating system's error text on failure.
    std::optional<QString> save_config_to_file();

    bool contains(const std::string& key) const;
    Json value(const std::string& key) const;
    // The stored value as text (numbers, booleans and other JSON values as their JSON text);
    // `fallback` only when the key is absent.
    QString text(const std::string& key, const QString& fallback = {}) const;
    bool flag(const std::string& key, bool fallback) const;

    void set(const std::string& key, Json value);
    void set_many(std::initializer_list<std::pair<std::string, Json>> values);
    std::vector<std::string> keys() const;

    QString config_path() const;

private:
    void set_locked(const std::string& key, Json value);
    void credentials_failed(bool warn);
    std::optional<QString> keep_broken_file_aside();

    QString m_program_dir;
    platform::CredentialStore* m_credentials;
    platform::Clock& m_clock;
    LogFn m_log;

    mutable std::mutex m_mutex;
    Json m_map = Json::object();
    bool m_broken_file_pending = false;
    // What the credential store holds, as far as this run knows; empty optional when unknown.
    std::optional<QString> m_stored_password;
    bool m_credentials_usable;
    bool m_warned_credentials = false;
};
