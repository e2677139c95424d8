#pragma once

#include "ftp/ConnectionProfile.h"
#include "ftp/FtpClient.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class QSslSocket;
class QTcpServer;

// An FTP server inside the test's process, on 127.0.0.1, that answers each command from a
// script: for replies and failures a real server will not give. It serves one control
// connection at a time and runs in the test's thread, so it answers while the client waits.
// It can speak explicit TLS, with the certificate of support/TestCertificate.h.
class ScriptedFtpServer : public QObject
{
    Q_OBJECT
public:
    struct Step
    {
        enum class Kind {
            Reply,
            Raw,
            Passive,
            SendData,
            CloseData,
            AbortData,
            ReadData,
            DropControl,
            Flood,
            StartTls,
            ProtectData,
            Deaf,
            Pause
        };
        Kind kind;
        QByteArray bytes;
        qint64 count = 0;
    };
    // Lines (joined by CR LF in the text) sent with a final CR LF.
    static Step reply(const QByteArray& lines) { return { Step::Kind::Reply, lines }; }
    // Bytes sent as they are.
    static Step raw(const QByteArray& bytes) { return { Step::Kind::Raw, bytes }; }
    // Opens a data port on 127.0.0.1 and replies 227 naming the given "h1,h2,h3,h4" with it.
    static Step passive(const QByteArray& host = "127,0,0,1") { return { Step::Kind::Passive, host }; }
    // These wait for the client's data connection first.
    static Step sendData(const QByteArray& bytes) { return { Step::Kind::SendData, bytes }; }
    static Step closeData() { return { Step::Kind::CloseData, {} }; } // after the pending bytes; the next step waits
    static Step abortData() { return { Step::Kind::AbortData, {} }; } // after the pending bytes
    static Step readData() { return { Step::Kind::ReadData, {} }; } // until the client closes
    static Step dropControl() { return { Step::Kind::DropControl, {} }; }
    // Sends count bytes of 'x' without a line break, as fast as the client takes them.
    static Step flood(qint64 count) { return { Step::Kind::Flood, {}, count }; }
    // The control connection turns to TLS after what was sent before: the server's side of
    // the handshake.
    static Step startTls() { return { Step::Kind::StartTls, {} }; }
    // Data connections accepted from now on begin with the server's side of a TLS handshake;
    // the data steps then wait for it to finish.
    static Step protectData(bool on) { return { Step::Kind::ProtectData, {}, on ? 1 : 0 }; }
    // What the client sends on this control connection from now on is dropped unread.
    static Step deaf() { return { Step::Kind::Deaf, {} }; }
    // Nothing for ms milliseconds: what was sent before has surely arrived.
    static Step pause(int ms) { return { Step::Kind::Pause, {}, ms }; }

    explicit ScriptedFtpServer(QObject* parent = nullptr);
    ~ScriptedFtpServer() override;

    bool listen();
    quint16 port() const;
    kavrin::ftp::ConnectionProfile profile(int timeoutMs = 300) const;
    // A client logged in here with profile(timeoutMs); a failed login throws FtpError.
    std::unique_ptr<kavrin::ftp::FtpClient> connectedClient(int timeoutMs = 300) const;

    // What a new control connection gets first; "220 Scripted server ready." unless set.
    void setGreeting(const QList<Step>& steps) { m_greeting = steps; }
    // The steps for every command line that starts with prefix (the longest prefix wins).
    // An empty list is silence. USER, PASS, TYPE, SYST, PASV and CWD have working defaults;
    // any other command gets 502.
    void on(const QByteArray& prefix, const QList<Step>& steps) { onEach(prefix, { steps }); }
    // The same, a script per command in turn: the last one serves every further command.
    void onEach(const QByteArray& prefix, const QList<QList<Step>>& scripts);

    QList<QByteArray> commands() const { return m_commands; }
    int controlConnections() const { return int(m_connectionStarts.size()); }
    QList<QByteArray> commandsOn(int connection) const; // of the n-th control connection, from 0
    QByteArray received() const { return m_received; } // what readData() read
    int dataConnections() const { return m_dataConnections; }
    int encryptedDataConnections() const { return m_encryptedDataConnections; }
    qint64 floodSent() const { return m_floodSent; }

private:
    void acceptControl();
    void readCommands();
    void acceptData();
    void run();
    void playSteps();
    void pumpFlood();
    bool dataReady() const; // a data connection, through its handshake if it is protected

    QTcpServer* m_server;
    QPointer<QSslSocket> m_control;
    QPointer<QTcpServer> m_dataServer;
    QPointer<QSslSocket> m_data;
    QByteArray m_input;
    QList<Step> m_greeting;
    QMap<QByteArray, QList<QList<Step>>> m_rules;
    QMap<QByteArray, int> m_ruleUses;
    QList<Step> m_queue;
    QList<QByteArray> m_commands;
    QList<qsizetype> m_connectionStarts; // where each control connection's commands begin
    QByteArray m_received;
    bool m_protectData = false;
    bool m_deaf = false;
    // The pause under way: over when its timer has fired, which runs the steps again.
    QTimer* m_pause;
    bool m_pausing = false;
    int m_dataConnections = 0;
    int m_encryptedDataConnections = 0;
    qint64 m_floodLeft = 0;
    qint64 m_floodSent = 0;
    bool m_running = false;
};
