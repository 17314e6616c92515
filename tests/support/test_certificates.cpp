/*
 * Makes certificates for test servers with the openssl command: the constructor creates an
 * authority, and later calls create server certificates signed by it or by themselves. Server
 * certificates go through make(), which chooses the file names, and every run goes through
 * openssl(), which ends the test program on failure, so callers have no error to check.
 */
#include "test_certificates.h"

#include "file_helpers.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// A configuration of its own, so the system's openssl.cnf adds nothing. The server certificates
// are what a real site serves: no authority, for server authentication, named by subjectAltName.
constexpr char configuration[] = R"([req]
distinguished_name = name
prompt = no
[name]
CN = tandrel test
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = $ENV::TANDREL_SUBJECT_ALT_NAME
)";

// An EC key: made in milliseconds, where RSA takes a noticeable part of a second.
const QStringList new_key = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

} // namespace

TestCertificates::TestCertificates() {
    // The configuration has to be written first, since every openssl run names it with -config.
    write_bytes(file(QStringLiteral("openssl.cnf")), configuration);
    // The authority uses no alternative name, yet openssl expands $ENV:: values while it loads the
    // whole configuration and fails on an unset variable, so this run needs some value too.
    openssl(QStringList{QStringLiteral("-extensions"), QStringLiteral("authority"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=Tandrel Test Authority"), QStringLiteral("-keyout"),
                        file(QStringLiteral("authority.key")), QStringLiteral("-out"), authority_file()} +
                new_key,
            QStringLiteral("DNS:unused.invalid"));
}

QString TestCertificates::authority_file() const {
    return file(QStringLiteral("authority.pem"));
}

ScriptedHttpServer::Tls TestCertificates::signed_by_authority(const QString& subject_alt_name) {
    // With -CA and -CAkey the new certificate is signed with the authority's key, so a client that
    // trusts authority_file() can verify it.
    return make(QStringLiteral("signed"), subject_alt_name,
                {QStringLiteral("-CA"), authority_file(), QStringLiteral("-CAkey"),
                 file(QStringLiteral("authority.key"))});
}

ScriptedHttpServer::Tls TestCertificates::self_signed(const QString& subject_alt_name) {
    // Without a signer, -x509 signs with the certificate's own new key, and trusting the authority
    // does not help a client accept it.
    return make(QStringLiteral("self"), subject_alt_name, {});
}

ScriptedHttpServer::Tls TestCertificates::make(const QString& stem, const QString& subject_alt_name,
                                               const QStringList& signer) {
    // Both kinds share one counter, so no call overwrites the files of an earlier one: after
    // signed1.pem, a self-signed certificate goes to self2.pem and self2.key.
    const QString base = stem + QString::number(++m_made);
    const QString certificate = file(base + QStringLiteral(".pem"));
    const QString key = file(base + QStringLiteral(".key"));
    openssl(QStringList{QStringLiteral("-extensions"), QStringLiteral("server"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=tandrel test server"), QStringLiteral("-keyout"), key,
                        QStringLiteral("-out"), certificate} +
                new_key + signer,
            subject_alt_name);
    // These are paths, not contents, so the files must still be there when the server reads them.
    return {certificate.toStdString(), key.toStdString()};
}

void TestCertificates::openssl(const QStringList& arguments, const QString& subject_alt_name) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The [server] section takes its subjectAltName from this variable, so the value needs
    // openssl's own form, such as DNS:localhost or IP:127.0.0.1.
    environment.insert(QStringLiteral("TANDREL_SUBJECT_ALT_NAME"), subject_alt_name);
    process.setProcessEnvironment(environment);
    // Merging the channels lets readAll() below put everything openssl said into the failure
    // message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"),
                  QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"),
                              file(QStringLiteral("openssl.cnf")), QStringLiteral("-days"),
                              QStringLiteral("2")} +
                      arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("openssl could not make a test certificate (%s): %s", qPrintable(process.errorString()),
               process.readAll().constData());
}

QString TestCertificates::file(const QString& name) const {
    return m_dir.filePath(name);
}
