#include "silent_credential_store.h"

#include "outside_programs.h"

SilentCredentialStore::SilentCredentialStore() {
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000) || !m_daemon.waitForReadyRead(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // The store must own its name before anyone asks, or the bus would start the real keyring.
    m_store.setProcessEnvironment(environment());
    m_store.start(test_binary(QStringLiteral("hung_secret_service")), {});
    if (!m_store.waitForReadyRead(10000) || m_store.readLine().trimmed() != "ready")
        m_error = QStringLiteral("the silent store did not come up: ") + m_store.errorString();
}

SilentCredentialStore::~SilentCredentialStore() {
    for (QProcess* process : {&m_store, &m_daemon}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QProcessEnvironment SilentCredentialStore::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    env.insert(QStringLiteral("TANDREL_STORE_CALLS"), m_calls_dir.filePath(QStringLiteral("calls")));
    return env;
}

QStringList run_helper(const QString& name, const QStringList& arguments,
                       const QProcessEnvironment& environment, int timeout_ms) {
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(test_binary(name), arguments);
    if (!helper.waitForFinished(timeout_ms)) {
        helper.kill();
        helper.waitForFinished(5000);
        return {QStringLiteral("helper timed out")};
    }
    QStringList lines =
        QString::fromUtf8(helper.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        lines << QStringLiteral("helper failed (%1): %2")
                     .arg(helper.exitCode())
                     .arg(QString::fromUtf8(helper.readAllStandardError()));
    return lines;
}
