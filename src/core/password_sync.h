#pragma once

#include "log_sink.h"

#include <QPointer>
#include <QString>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class CredentialStore;
}

// The WordPress application password and its sync with the operating system's credential store.
// The settings store keeps every other value; this one lives in the store, is read from it late
// (the window needs no password, and a keyring may take a while to answer), and reaches
// config.json only while an older installation's file still holds it and the store has not yet
// taken it. Its own mutex guards its state; it never calls back into the settings store, so the
// settings lock may be held when calling in.
class PasswordSync {
public:
    using Json = nlohmann::ordered_json;

    // How long a caller on the UI thread waits for the credential store, far below the store's own
    // bound, so a slow or prompting keyring never freezes the window for long. Callers on other
    // threads wait the store's whole bound.
    static constexpr std::chrono::milliseconds ui_thread_store_wait{2000};

    // `credentials` may be null: the password is then kept for this run only.
    PasswordSync(platform::CredentialStore* credentials, LogFn log);
    ~PasswordSync();
    PasswordSync(const PasswordSync&) = delete;
    PasswordSync& operator=(const PasswordSync&) = delete;

    // A new load of config.json; `in_file` is the value the file held for the password (null when
    // absent). A non-empty value wins, whatever its JSON type, and stays in the file until the
    // store has taken it; otherwise the store is to be asked, but not yet.
    void load(const Json& in_file);
    // Starts the store's read, if it is still to be made; does not wait for it.
    void start_read();

    // The password, once the store's read has answered or this thread's wait has passed.
    QString current() const;
    // The same, for a view that shows the password: when the store's read is still out after the
    // wait, `late_answer` runs once on the UI thread with what the store holds, when its read
    // answers, unless `context` has been destroyed by then. UI thread.
    QString current_or_later(QObject* context, std::function<void(const QString&)> late_answer);
    void set(const QString& password);

    // Writes the password to the store when it changed. Returns why the store did not take it.
    // Waits at most one caller's wait, never with a lock of the caller's held by this object.
    // A typed password waits for the store's read first and is compared and written only once
    // that has answered; an empty one never removes an entry the store has not been heard about.
    std::optional<QString> sync_with_store();
    // What config.json carries under the password's key: the older file's value while the store
    // has not taken it, nothing otherwise. A password the user emptied drops the file's copy.
    std::optional<Json> value_for_file();

private:
    struct ReadLink;
    struct LateAnswerWatch {
        QPointer<QObject> context; // taken and looked at on the UI thread only
        std::function<void(const QString&)> run;
    };

    void begin_read_locked(std::unique_lock<std::mutex>& lock) const;
    void take_read(const std::optional<QString>& stored);
    std::chrono::milliseconds store_wait() const;
    bool read_answered(std::unique_lock<std::mutex>& lock,
                       std::chrono::steady_clock::time_point deadline) const;
    bool write_needed_locked() const;
    void warn_once(bool password_kept_in_file);

    platform::CredentialStore* m_credentials;
    LogFn m_log;

    mutable std::mutex m_mutex;
    QString m_password;
    // What the credential store holds, as far as this run knows; empty optional when unknown.
    std::optional<QString> m_stored_password;
    // The password as loaded, to tell a password the user cleared from one never read.
    QString m_loaded_password;
    // The password as config.json held it (an older installation), written back in its place
    // until the credential store has taken it.
    std::optional<Json> m_in_file;
    bool m_warned = false;
    // The store's read has not answered yet: m_password is only a stand-in, and nothing compares
    // it with the store.
    bool m_pending = false;
    // The read itself starts late, possibly from a const reader that needs the password.
    mutable bool m_read_started = false;
    mutable std::chrono::steady_clock::time_point m_read_deadline;
    mutable std::condition_variable m_answered;
    // Views waiting for the store's read, told when it answers.
    std::vector<LateAnswerWatch> m_late_answer_watches;
    // Lets an answer that arrives after this object (or the load it was for) is gone go nowhere.
    std::shared_ptr<ReadLink> m_read_link;
    // One store call at a time, taken without m_mutex.
    std::timed_mutex m_store_mutex;
};
