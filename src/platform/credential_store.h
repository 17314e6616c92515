#pragma once

#include <QString>

#include <chrono>
#include <optional>

class QObject;

namespace platform {

// The operating system's credential store (Secret Service, Credential Manager, Keychain).
// Calls are safe from any thread: each runs on the store's own thread and is bounded, so a
// store that never answers counts as unavailable instead of hanging the caller.
class CredentialStore {
public:
    struct ReadResult {
        bool available = false;       // the store answered (an absent entry still counts)
        std::optional<QString> value; // the stored secret, when there is one
        QString error;                // why the store could not be used
    };
    struct WriteResult {
        bool ok = false;
        QString error;
    };

    // `bound`: how long one call may wait for the store. Long enough for a person to answer
    // the keyring's own unlock prompt.
    explicit CredentialStore(QString service, std::chrono::milliseconds bound = std::chrono::seconds(60));
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    ReadResult read(const QString& key);
    // An empty secret removes the entry.
    WriteResult write(const QString& key, const QString& secret);

private:
    QString m_service;
    std::chrono::milliseconds m_bound;
    QObject* m_context; // lives on the process's credential-store thread
};

} // namespace platform
