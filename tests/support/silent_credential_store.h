#pragma once

#include "private_bus.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A credential store that takes every call and never answers, on a session bus of its own (a
// dbus-daemon child). Programs started with environment() meet it; both processes end with the
// object. QtKeychain keeps one bus per process, so only child processes can be pointed at it.
class SilentCredentialStore {
public:
    SilentCredentialStore();
    ~SilentCredentialStore();
    SilentCredentialStore(const SilentCredentialStore&) = delete;
    SilentCredentialStore& operator=(const SilentCredentialStore&) = delete;

    // Empty when the bus and the store are up; otherwise why not.
    QString error() const { return m_error; }
    // The system environment, pointed at this bus; TANDREL_STORE_CALLS names the file where the
    // store adds a line for each call it takes.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_calls_dir;
    PrivateBus m_bus;
    QProcess m_store;
    QString m_error;
};

// Runs a helper program of the test build with `arguments` in `environment` and returns its
// standard output lines, followed by a line saying so when it timed out or failed.
QStringList run_helper(const QString& name, const QStringList& arguments,
                       const QProcessEnvironment& environment, int timeout_ms = 60000);
