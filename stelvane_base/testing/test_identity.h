#pragma once

// A P-256 key and a self-signed authority certificate, made for a test's
// TLS door on loopback.

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace stelvane::testing {

struct TestIdentity {
    QSslKey key;
    QSslCertificate certificate;
};

// names: the subject alternative names, as "IP:127.0.0.1,DNS:localhost".
TestIdentity makeTestIdentity(const QString &names);

} // namespace stelvane::testing
