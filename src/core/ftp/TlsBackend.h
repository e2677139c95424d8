#pragma once

namespace kavrin::ftp {

// Makes OpenSSL the TLS library of every connection in this process, on every platform: a
// data connection must resume its control connection's session, which Qt's other Windows
// backend cannot offer. Throws FtpError when OpenSSL cannot be loaded (a package that lacks
// it, or a stale backend left beside it), rather than connecting with less.
void useOpenSsl();

} // namespace kavrin::ftp
