/*
 * Runs gnome-keyring-daemon on the private bus with a temporary home, and keeps the constructor
 * waiting until the daemon owns the Secret Service name, so that a keyring without an error can be
 * called at once. A step that fails leaves its reason in the error text. Signals to the daemon
 * process hold it and let it go on.
 */
#include "private_keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <signal.h>

namespace {

const QString keyring_name = QStringLiteral("org.freedesktop.secrets");

} // namespace

PrivateKeyring::PrivateKeyring() {
    if (!m_bus.error().isEmpty()) {
        m_error = m_bus.error();
        return;
    }
    const QString home = m_home.filePath(QStringLiteral("home"));
    const QString runtime = m_home.filePath(QStringLiteral("run"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = m_bus.environment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // An inherited XDG_DATA_HOME would take precedence over HOME and lead the daemon to keyrings
    // outside the temporary home.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    m_keyring.setProcessEnvironment(env);
    // The login keyring is made, and unlocked, with the password given on standard input.
    m_keyring.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(10000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring.errorString();
        return;
    }
    m_keyring.write("tandrel\n");
    m_keyring.waitForBytesWritten(10000);
    m_keyring.closeWriteChannel();

    // Ready once it owns the Secret Service's name on the bus.
    const QString connection = QStringLiteral("private-keyring-%1").arg(quintptr(this));
    bool owned = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), connection);
        QDeadlineTimer deadline(20000);
        // A daemon that exits early ends the wait at once instead of using up the 20 seconds.
        while (bus.isConnected() && !deadline.hasExpired() && m_keyring.state() == QProcess::Running) {
            if ((owned = bus.interface()->isServiceRegistered(keyring_name)))
                break;
            QThread::msleep(20);
        }
    }
    // The inner block has already let go of its connection object, so no handle is left when the
    // named connection is closed.
    QDBusConnection::disconnectFromBus(connection);
    if (!owned)
        m_error = QStringLiteral("the keyring did not come up on its bus: ") +
                  QString::fromLocal8Bit(m_keyring.readAllStandardError());
}

PrivateKeyring::~PrivateKeyring() {
    if (m_keyring.state() != QProcess::NotRunning) {
        // SIGKILL also ends a process stopped by hold(), so go_on() need not come first.
        m_keyring.kill();
        m_keyring.waitForFinished(5000);
    }
}

void PrivateKeyring::hold() {
    ::kill(static_cast<pid_t>(m_keyring.processId()), SIGSTOP);
}

void PrivateKeyring::go_on() {
    ::kill(static_cast<pid_t>(m_keyring.processId()), SIGCONT);
}
