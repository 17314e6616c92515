/*
 * Puts a helper program in the place of the credential store on a private bus and waits for its
 * "ready" line before the object counts as up. run_helper() then runs other test programs to their
 * end, for instance in this store's environment, and turns output and failure alike into lines a
 * test can compare.
 */
#include "silent_credential_store.h"

#include "outside_programs.h"

SilentCredentialStore::SilentCredentialStore() {
    if (!m_bus.error().isEmpty()) {
        m_error = m_bus.error();
        return;
    }
    // The store must own its name before anyone asks, or the bus would start the real keyring.
    m_store.setProcessEnvironment(environment());
    m_store.start(test_binary(QStringLiteral("hung_secret_service")), {});
    if (!m_store.waitForReadyRead(10000) || m_store.readLine().trimmed() != "ready")
        m_error = QStringLiteral("the silent store did not come up: ") + m_store.errorString();
}

SilentCredentialStore::~SilentCredentialStore() {
    if (m_store.state() != QProcess::NotRunning) {
        m_store.kill();
        m_store.waitForFinished(5000);
    }
}

QProcessEnvironment SilentCredentialStore::environment() const {
    QProcessEnvironment env = m_bus.environment();
    env.insert(QStringLiteral("TANDREL_STORE_CALLS"), m_calls_dir.filePath(QStringLiteral("calls")));
    return env;
}

QStringList run_helper(const QString& name, const QStringList& arguments,
                       const QProcessEnvironment& environment, int timeout_ms) {
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(test_binary(name), arguments);
    // When this wait fails, anything the helper had printed is dropped and the one line is
    // returned alone.
    if (!helper.waitForFinished(timeout_ms)) {
        helper.kill();
        helper.waitForFinished(5000);
        return {QStringLiteral("helper timed out")};
    }
    QStringList lines =
        QString::fromUtf8(helper.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Here the output is kept: a helper that prints "a" and exits with 3 gives "a", then "helper
    // failed (3): " with its standard error.
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        lines << QStringLiteral("helper failed (%1): %2")
                     .arg(helper.exitCode())
                     .arg(QString::fromUtf8(helper.readAllStandardError()));
    return lines;
}
