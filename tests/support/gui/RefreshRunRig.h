#pragma once

#include "support/BookRows.h"
#include "support/FtpTestServer.h"
#include "support/WorkingFolder.h"

#include <QTemporaryDir>
#include <memory>

class TKavrinOsnova;

// What a refresh run needs around it: a client book in a fresh working folder, a local FTP
// server over "Sorvanta/Kavrin", and the main window pointed at that server. The transfer
// folder beside the test program starts and ends empty.
class RefreshRunRig
{
public:
    RefreshRunRig();
    ~RefreshRunRig();

    static QString transferFolder();
    QString remote() const { return m_serverRoot.path() + QStringLiteral("/Sorvanta/Kavrin"); }
    bool serve(const QString& name, const QByteArray& bytes);
    // Through the running server itself, for names of any bytes (no UTF-8 needed) and names
    // no Windows program can give a file (a backslash is a folder separator there); and a
    // file's size there, -1 when it is not there. What is put there so is taken away the
    // same way when the rig goes.
    bool upload(const QByteArray& name, const QByteArray& bytes);
    qint64 remoteSize(const QByteArray& name);

    bool startServer(const QString& faults, QString* error, FtpTestServer::Tls tls = FtpTestServer::Tls::Off);
    // Creates the book, adds the clients as another program would, then starts the window.
    bool startProgram(const QList<BookRow>& clients, int replyTimeoutMs);

    FtpTestServer& server() { return *m_server; }
    TKavrinOsnova& window() { return *m_window; }
    QStringList commands(const QString& pattern) const;
    void clickOsvezi();

private:
    WorkingFolder m_folder;
    QTemporaryDir m_serverRoot;
    std::unique_ptr<FtpTestServer> m_server;
    QList<QByteArray> m_uploaded;
    std::unique_ptr<TKavrinOsnova> m_window;
};
