#pragma once

#include <QSslCertificate>
#include <QSslKey>

// A self-signed certificate for 127.0.0.1 and its private key, made once for the test servers
// that run inside a test process. Test material only: nothing else trusts it or uses the key.
QSslCertificate testCertificate();
QSslKey testPrivateKey();
