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
// Failures are FtpError. Remote names travel as bytes, unchanged.
// Explicit TLS (RFC 4217) as the profile's TlsPolicy has it: the commands and replies below
// are the same inside TLS. Whatever part of a session goes on without TLS is recorded in
// security(); TlsPolicy.h says when that may happen and when the step fails instead.
//
// Waits. Every operation blocks its caller until it has finished, but each of its waits (a
// reply, a connection, a handshake, data) runs the event loop: windows repaint, and handlers
// (a click, a timer, a slot of work()) run in the middle of the operation. Such a handler
//   - may ask isConnected(), isBusy(), security() and profile();
//   - may call disconnectFromHost(): the connection closes at once, and the waiting operation
//     fails with "Connection closed." without making a new session;
//   - may delete the client: the waiting operation fails with "Connection closed." and
//     touches nothing of the client on its way out; its caller learns of it through a QPointer;
//   - may call setProfile(): the next operation takes it up; the waiting one keeps its own,
//     also for a session it makes anew;
//   - must not start another operation: that one fails at once with "Another FTP operation is
//     under way.", sends nothing, and the waiting operation goes on as if it had not been tried.
// A session made anew (list(), retrieve(), store() after a server ended the session with its
// refusal of protected data) runs a whole login inside the transfer's operation, under the
// same rules. A time limit, and the server's close of the control connection, end a wait only
// once the events already there have been let in: a program that a busy machine did not run
// for a while does not take a reply that came meanwhile for the server's silence.
class FtpClient : public QObject
{
    Q_OBJECT
public:
    enum class WorkMode { Read, Write };

    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override; // closes the control connection without QUIT

    void setProfile(const ConnectionProfile& profile); // for the next operation on
    const ConnectionProfile& profile() const; // the one set last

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
