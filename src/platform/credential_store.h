#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>


namespace platform {

// The operating system's credential store (Secret Service, Credential Manager, Keychain).
// Calls are safe from any thread: each runs on the store's own thread and is bounded, so a
// store that never answers counts as unavailable instead of hanging the caller.
class CredentialStore {
public:
    // Why a call failed: callers treat a store that is not there differently from one that is
    // there and did not do what was asked.
    enum class Failure {
        None,
        NoStore,  // nothing answers for the store (no session bus, no service, no backend)
        TimedOut, // the store did not answer within the bound; the call may still complete later
        Refused,  // the store answered no (access denied, locked, could not delete)
    };
    struct ReadResult {
        bool available = false;       // the store answered (an absent entry still counts)
        std::optional<QString> value; // the stored secret, when there is one
        QString error;                // why the store could not be used
        Failure failure = Failure::None;
    };
    struct WriteResult {
        bool ok = false;
        QString error;
        Failure failure = Failure::None;
    };

    // `bound`: how long one call may wait for the store. Long enough for a person to answer
    // the keyring's own unlock prompt.
    explicit CredentialStore(QString service, std::chrono::milliseconds bound = std::chrono::seconds(60));
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    std::chrono::milliseconds bound() const { return m_bound; }

    ReadResult read(const QString& key);
    // Starts a read and returns at once. `done` runs exactly once, on the store's thread: with
    // the answer, or with a time-out once the bound has passed without one.
    void read_async(const QString& key, std::function<void(const ReadResult&)> done);
    // An empty secret removes the entry.
    WriteResult write(const QString& key, const QString& secret);
    // The same, waiting at most `wait` for the answer. A write that outlasts the wait is not
    // withdrawn: a keyring prompt it raised can still be answered, and the store then holds it.
    WriteResult write(const QString& key, const QString& secret, std::chrono::milliseconds wait);

private:
    QString m_service;
    std::chrono::milliseconds m_bound;
};

} // namespace platform
