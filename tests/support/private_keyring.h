#pragma once

#include "private_bus.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// The real Secret Service (gnome-keyring-daemon, its login keyring unlocked) on a bus of its own,
// with its keyrings in a temporary home; it ends with the object. It can be held still, so that
// every call made of it waits until it goes on, as a locked keyring waits for the person to
// unlock it.
class PrivateKeyring {
public:
    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // Empty when the keyring answers on its bus; otherwise why not.
    QString error() const { return m_error; }
    // The system environment, pointed at this bus.
    QProcessEnvironment environment() const { return m_bus.environment(); }

    void hold();
    void go_on();

private:
    QTemporaryDir m_home;
    PrivateBus m_bus;
    QProcess m_keyring;
    QString m_error;
};
