#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// A session bus of a test's own: a dbus-daemon child that ends with the object. QtKeychain keeps
// one bus per process, so only child processes started with environment() meet what runs on it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the bus is up; otherwise why not.
    QString error() const { return m_error; }
    QString address() const { return m_address; }
    // The system environment, pointed at this bus.
    QProcessEnvironment environment() const;

private:
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};
