#pragma once

#include "ftp/ConnectionProfile.h"
#include "support/ServerLauncher.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The local pyftpdlib server (ftp_server.py) over a folder of the test's choosing, on
// 127.0.0.1 at a free port, for as long as this object lives. Started as a process of the
// test's own, or through the launcher of the Linux side where the run provides one.
class FtpTestServer
{
public:
    explicit FtpTestServer(const QString& root, const QString& user = QStringLiteral("kavrin"),
                           const QString& password = QStringLiteral("prenos-test"));
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Faults the server plays, set before start(): comma-separated key=value pairs of
    // ftp_server.py ("silent_greeting=1": the first session gets no greeting).
    void setFaults(const QString& faults) { m_faults = faults; }
    // Explicit TLS offered, with a certificate the server makes; set before start().
    // UpTo12: TLS 1.2 at most, as older servers; Broken: AUTH TLS answered 234, then clear
    // text instead of a handshake.
    enum class Tls { Off, On, UpTo12, Broken };
    void setTls(Tls tls) { m_tls = tls; }
    // Starts the server and waits (bounded) for its port; false with a reason otherwise.
    bool start(QString* error = nullptr);
    void stop();
    quint16 port() const { return m_port; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }

    // One line of the server's log: a command it received, or a data connection as it closed.
    struct LogEntry
    {
        bool data = false;
        bool encrypted = false; // the connection was inside TLS
        bool resumed = false; // a data connection that resumed a TLS session
        QString text; // the command line, or the transfer's command of a data connection
    };
    QList<LogEntry> log() const;
    // The commands the server received so far, one line each ("PASS ****" for the password).
    QStringList commands() const;
    // What the server wrote on its error output: its own session log and any traceback.
    QString errorOutput() const;
    // A profile for this server, with short time limits.
    kavrin::ftp::ConnectionProfile profile(int replyTimeoutMs = 5000) const;

    // Creates the maker and program folders "Sorvanta/Kavrin" under root.
    static bool makeProgramFolder(const QString& root);

private:
    QString m_root;
    QString m_user;
    QString m_password;
    QString m_faults;
    Tls m_tls = Tls::Off;
    QTemporaryDir m_logDir;
    QProcess m_process;
    ServerLauncher m_launched;
    quint16 m_port = 0;
};
