#pragma once

#include <QString>
#include <QStringList>
#include <QTcpSocket>

// A test FTP server started by ftp_server_launcher.py on the Linux side, for a test program
// under Wine, which cannot start Linux programs itself. The run names the launcher in
// KAVRIN_FTP_SERVER_LAUNCHER ("127.0.0.1:port") and its key in
// KAVRIN_FTP_SERVER_LAUNCHER_KEY. The server lives as long as this object's connection.
class ServerLauncher
{
public:
    ServerLauncher() = default;
    ~ServerLauncher();
    ServerLauncher(const ServerLauncher&) = delete;
    ServerLauncher& operator=(const ServerLauncher&) = delete;

    static bool isAvailable();

    // Starts ftp_server.py with these arguments, its error output into errorFile; gives its
    // port, or 0 with the reason in *error.
    quint16 start(const QStringList& arguments, const QString& errorFile, QString* error);
    // Ends the server and waits (bounded) until it has ended.
    void stop();

private:
    QTcpSocket m_socket;
};
