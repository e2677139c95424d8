#pragma once

#include "ftp/ConnectionProfile.h"
#include "ftp/SessionSecurity.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QIODevice;

namespace kavrin::ftp {

// An FTP client over one control connection, passive data connections only.
// Every operation blocks its caller, but every wait runs the event loop, so windows keep
// repainting and a handler may call disconnectFromHost() meanwhile; the waiting
// operation then fails with FtpError and the connection is closed.
// Failures are FtpError. Remote names travel as bytes, unchanged.
// Explicit TLS (RFC 4217) as the profile's TlsPolicy has it: the commands and replies below
// are the same inside TLS. Whatever part of a session goes on without TLS is recorded in
// security(); TlsPolicy.h says when that may happen and when the step fails instead.
class FtpClient : public QObject
{
    Q_OBJECT
public:
    enum class WorkMode { Read, Write };

    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override; // closes the control connection without QUIT

    void setProfile(const ConnectionProfile& profile);
    const ConnectionProfile& profile() const;

    // 220; AUTH TLS (unless the policy is off), and on 234 the handshake within the connect
    // limit, which must succeed; USER 230/331; PASS 230; TYPE I 200; SYST 200/215/500; inside
    // TLS then PBSZ 0 and PROT P. On any error the connection is closed first. Connecting
    // while open fails with "Already connected." and closes it.
    void connectToHost();
    const SessionSecurity& security() const;
    bool isConnected() const;
    void setBinary(); // TYPE I only when the type set before differs
    void changeDir(const QByteArray& folder); // CWD, 250
    // PASV 227, LIST, 125/150, data until close, 225/226/250 (after 426 a further 226).
    // A transfer whose protected data connection the server refuses (425 or 522 before any
    // data, or a failed handshake) is, where the policy allows, made once more after PROT C,
    // and data stay plain; when the server ends the session with its refusal, in a new
    // session with the same folders.
    QList<QByteArray> list();
    qint64 size(const QByteArray& name); // 213 gives the number, anything else -1
    // RETR into sink; returns the bytes received. Fails when the server aborted the transfer
    // (426, then 226) or reset the data connection. When the sink does not take a block, the
    // data connection alone is closed and the server's reply read: the connection stays.
    qint64 retrieve(const QByteArray& name, QIODevice& sink);
    // The data connection of the last transfer (read it right after retrieve()) was protected
    // and the server ended it with close_notify: TLS's own word that the data were not cut. A
    // bare TCP close, or plain data, is no such word; a TLS backend that reports no alerts
    // (schannel) never hears it.
    bool lastDataEndedWithCloseNotify() const;
    // STOR from source; 110/125/150, then 225/226/250; an aborted transfer (426) fails.
    void store(QIODevice& source, const QByteArray& name);
    void rename(const QByteArray& from, const QByteArray& to); // RNFR 350, RNTO 250
    void remove(const QByteArray& name); // DELE 250
    void disconnectFromHost(); // no QUIT; cuts off a running operation
    bool isBusy() const; // an operation is waiting

Q_SIGNALS:
    // After every block of a data transfer: bytes moved so far in this transfer.
    void work(kavrin::ftp::FtpClient::WorkMode mode, qint64 count);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kavrin::ftp
