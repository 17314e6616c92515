#pragma once

#include "fakes/scripted_http_server.h"

#include <QString>
#include <QTemporaryDir>

// Certificates for TLS fakes, made at run time with the openssl tool: a certificate authority of
// the test's own, server certificates it signs, and server certificates that sign themselves.
// Any failure of the tool aborts the test run with its output.
class TestCertificates {
public:
    TestCertificates();

    // The test authority's certificate (PEM), for a client that is to trust it.
    QString authority_file() const;
    // A server certificate for `subject_alt_name` ("IP:127.0.0.1", "DNS:blog.example"), signed by
    // the test authority or by its own key.
    ScriptedHttpServer::Tls signed_by_authority(const QString& subject_alt_name);
    ScriptedHttpServer::Tls self_signed(const QString& subject_alt_name);

private:
    ScriptedHttpServer::Tls make(const QString& stem, const QString& subject_alt_name,
                                 const QStringList& signer);
    void openssl(const QStringList& arguments, const QString& subject_alt_name) const;
    QString file(const QString& name) const;

    QTemporaryDir m_dir;
    int m_made = 0;
};
