#include "ftp/FtpClient.h"

#include "ftp/ExplicitTls.h"
#include "ftp/FtpError.h"
#include "ftp/FtpReply.h"
#include "ftp/LineSplit.h"
#include "ftp/PassiveAddress.h"
#include "ftp/TlsPolicy.h"
#include "platform/ConnectionEnd.h"
#include "text/Windows1250.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QIODevice>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <initializer_list>
#include <optional>

namespace kavrin::ftp {

namespace {

// One read from the data connection, one progress event.
constexpr qint64 blockSize = 256 * 1024;
// Qt's own buffer of the data socket: large enough to keep the kernel's buffer draining
// between our reads, small enough to bound memory (past it, TCP flow control holds the server).
constexpr qint64 dataReadBufferSize = 4 * 1024 * 1024;
// Bytes queued on the data socket during an upload before we wait for them to leave.
constexpr qint64 uploadWriteAhead = 1024 * 1024;
constexpr qint64 controlChunkSize = 16 * 1024;
constexpr qint64 controlReadBufferSize = 64 * 1024;
// A listing is held whole; a server that never stops sending must not fill the memory.
constexpr qint64 maxListingSize = 64 * 1024 * 1024;

const char connectTimedOut[] = "Connect timed out.";
const char readTimedOut[] = "Read timed out.";
const char connectionClosed[] = "Connection closed.";
const char closedByServer[] = "Connection closed by the server.";

bool accepts(std::initializer_list<int> codes, int code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

FtpError replyError(const FtpReply& reply)
{
    // The server writes its texts in the code page of its listings.
    return FtpError(reply.code, text::decodeListingLine(reply.text()).text);
}

// A protected data connection that the server would not make: the transfer moved nothing and
// may be made again in plain. error: the server's reply, or what the handshake found.
struct ProtectedDataRefused
{
    FtpError error;
};

// Replies of a refused transfer that may still come before the answer to PROT C.
constexpr int maxLeftoverReplies = 3;
// Passes of the event loop that only let in what has already arrived, before a wait takes
// the server's close of the control connection (what it sent before on another connection
// may be told later: so on Windows) or the end of its time limit (a machine busy with other
// work may not have run us meanwhile) as its end.
constexpr int maxPassesToLetIn = 4;

bool endsTransfer(int code)
{
    return accepts({ 225, 226, 250, 425, 426, 451, 522 }, code);
}

// A server's refusal with its code, or what the TLS library said.
QString detailOf(const FtpError& error)
{
    return error.code() ? QStringLiteral("%1 %2").arg(error.code()).arg(error.text()) : error.text();
}

QString shortfallText(TlsShortfall shortfall, const QString& detail)
{
    return detail.isEmpty() ? describe(shortfall) : describe(shortfall) + QStringLiteral(": ") + detail;
}

void checkName(QByteArrayView name)
{
    for (char c : name) {
        if (c == '\r' || c == '\n' || c == '\0')
            throw FtpError(0, QStringLiteral("A name sent to the server must not contain CR, LF or NUL."));
    }
}

// A block that the sink of a download did not take.
struct SinkFailed
{
    QString text;
};

// The decimal number after the first space of a 213 reply, or -1.
qint64 sizeFromReply(const FtpReply& reply)
{
    if (reply.code != 213 || reply.lines.isEmpty())
        return -1;
    const QByteArrayView line(reply.lines.first());
    const qsizetype space = line.indexOf(' ');
    if (space < 0)
        return -1;
    const QByteArrayView number = line.sliced(space + 1).trimmed();
    if (number.isEmpty() || number.size() > 18)
        return -1;
    qint64 value = 0;
    for (char c : number) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

struct FtpClient::Private
{
    FtpClient* q;
    ConnectionProfile nextProfile; // from setProfile(); each operation takes it up as it starts
    ConnectionProfile profile; // the operation's own, a session it makes anew included
    QSslSocket* control;
    QSslSocket* data;
    platform::ConnectionEnd dataEnd; // how the server ended the data connection
    QTimer* timer;
    QEventLoop* loop = nullptr; // the wait under way, woken by the sockets and the timer
    FtpReplyReader reader;
    QByteArray block;
    QByteArray controlChunk;
    qint64 dataWritten = 0;
    bool binary = false;
    bool cutOff = false; // disconnectFromHost() while an operation waits
    // The server ended the data: inside TLS its close_notify, which leaves the socket
    // connected, since the server may wait for us to close it.
    bool dataEnded = false;
    // The data connection's handshake succeeded: isEncrypted() forgets it once the server
    // has closed, which an empty transfer may do at once.
    bool dataEncrypted = false;
    bool dataCloseNotify = false; // the server's close_notify arrived on the data connection
    bool busy = false;
    SessionSecurity security;
    QList<QByteArray> folders; // entered since the login, for a session made anew

    explicit Private(FtpClient* owner)
        : q(owner)
        , control(new QSslSocket(owner))
        , data(new QSslSocket(owner))
        , timer(new QTimer(owner))
    {
        timer->setSingleShot(true);
        control->setReadBufferSize(controlReadBufferSize);
        for (QSslSocket* socket : { control, data }) {
            QObject::connect(socket, &QTcpSocket::connected, q, [this] { wake(); });
            QObject::connect(socket, &QTcpSocket::readyRead, q, [this] { wake(); });
            QObject::connect(socket, &QTcpSocket::disconnected, q, [this] { wake(); });
            QObject::connect(socket, &QTcpSocket::errorOccurred, q, [this] { wake(); });
            QObject::connect(socket, &QSslSocket::encrypted, q, [this] { wake(); });
            // A certificate the trust store does not vouch for passes with a pinned key, or
            // where the policy lets it encrypt unverified. What the check found on the
            // control connection is kept.
            QObject::connect(socket, &QSslSocket::sslErrors, q, [this, socket](const QList<QSslError>& errors) {
                if (socket == control)
                    security.certificateErrors = errors;
                if (matchesPin(socket->peerCertificate(), profile.tlsPins)
                    || verdict(profile.tls, TlsShortfall::UntrustedCertificate) == TlsVerdict::GoOn)
                    socket->ignoreSslErrors();
            });
        }
        // Qt reports a reset like an orderly close; only a hold on the socket taken before
        // anything is read can tell them apart afterwards.
        QObject::connect(data, &QTcpSocket::connected, q, [this] { dataEnd.watch(data->socketDescriptor()); });
        QObject::connect(data, &QTcpSocket::disconnected, q, [this] { dataEnd.ended(); });
        QObject::connect(data, &QTcpSocket::bytesWritten, q, [this](qint64 bytes) {
            dataWritten += bytes;
            wake();
        });
        QObject::connect(data, &QSslSocket::encrypted, q, [this] { dataEncrypted = true; });
        QObject::connect(data, &QSslSocket::alertReceived, q,
                         [this](QSsl::AlertLevel, QSsl::AlertType type, const QString&) {
                             if (type == QSsl::AlertType::CloseNotify)
                                 dataCloseNotify = true;
                         });
        QObject::connect(data, &QAbstractSocket::errorOccurred, q, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                dataEnded = true;
        });
        QObject::connect(timer, &QTimer::timeout, q, [this] { wake(); });
    }

    void wake()
    {
        if (loop)
            loop->quit();
    }

    // Nothing of a data connection carries over to the next, or to a session made anew.
    void forgetDataConnection()
    {
        data->abort();
        dataEnded = false;
        dataEncrypted = false;
        dataCloseNotify = false;
    }

    // Ends the session and forgets what it knew: a reply half read, its data connection, what
    // TLS it had, the transfer type.
    void closeAll()
    {
        forgetDataConnection();
        control->abort();
        reader.clear();
        binary = false;
        security = SessionSecurity();
    }

    [[noreturn]] void fail(const QString& text)
    {
        closeAll();
        throw FtpError(0, text);
    }

    void requireConnected() const
    {
        if (control->state() != QAbstractSocket::ConnectedState)
            throw FtpError(0, QStringLiteral("Not connected."));
    }

    template<typename Ready> void wait(Ready ready, int timeoutMs, const char* timeoutText, bool needControl)
    {
        if (!waitFor(ready, timeoutMs, needControl))
            fail(QString::fromLatin1(timeoutText));
    }

    // Runs the event loop until ready() holds; false when the time is up first. Any wake-up
    // only leads to a new test, so a loop ended by someone else (QCoreApplication::quit) does
    // not end the wait. A close of the control connection or the end of the time limit counts
    // only once the events already there have been let in, without waiting for more.
    template<typename Ready> bool waitFor(Ready ready, int timeoutMs, bool needControl)
    {
        const QPointer<FtpClient> self(q);
        const QDeadlineTimer deadline(std::max(timeoutMs, 0));
        bool useExec = true;
        int passesToLetIn = maxPassesToLetIn;
        for (;;) {
            if (cutOff)
                throw FtpError(0, QString::fromLatin1(connectionClosed));
            if (ready())
                return true;
            const bool closed = needControl && control->state() != QAbstractSocket::ConnectedState;
            if (closed || deadline.hasExpired()) {
                if (passesToLetIn-- == 0) {
                    if (closed)
                        fail(QString::fromLatin1(closedByServer));
                    return false;
                }
                QEventLoop pass;
                pass.processEvents(QEventLoop::ExcludeUserInputEvents);
                if (!self)
                    throw FtpError(0, QString::fromLatin1(connectionClosed));
                continue;
            }
            timer->start(int(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX)));
            QEventLoop local;
            loop = &local;
            if (useExec) {
                // After QCoreApplication::quit() every new loop returns -1 at once: wait for
                // events directly instead of spinning.
                if (local.exec() == -1)
                    useExec = false;
            } else {
                local.processEvents(QEventLoop::WaitForMoreEvents);
            }
            if (!self) // freed by a handler that ran in the loop
                throw FtpError(0, QString::fromLatin1(connectionClosed));
            loop = nullptr;
            timer->stop();
        }
    }

    // Takes a complete reply out of what the control connection has delivered.
    bool pollReply(FtpReply& reply)
    {
        for (;;) {
            switch (reader.next(reply)) {
            case FtpReplyReader::Status::Complete:
                return true;
            case FtpReplyReader::Status::NeedMore:
                break;
            case FtpReplyReader::Status::Malformed:
                fail(QStringLiteral("Malformed reply from the server."));
            case FtpReplyReader::Status::LineTooLong:
                fail(QStringLiteral("A reply line from the server is too long."));
            case FtpReplyReader::Status::ReplyTooLong:
                fail(QStringLiteral("A reply from the server is too long."));
            }
            if (control->bytesAvailable() <= 0)
                return false;
            const qint64 n = control->read(controlChunk.data(), controlChunk.size());
            if (n <= 0)
                return false;
            reader.append(QByteArrayView(controlChunk.constData(), n));
        }
    }

    FtpReply readReply()
    {
        FtpReply reply;
        wait([&] { return pollReply(reply); }, profile.replyTimeoutMs, readTimedOut, true);
        return reply;
    }

    // The next reply; nothing when the server has closed the control connection instead.
    std::optional<FtpReply> replyUnlessClosed()
    {
        FtpReply reply;
        bool complete = false;
        wait(
            [&] {
                complete = pollReply(reply);
                return complete || control->state() != QAbstractSocket::ConnectedState;
            },
            profile.replyTimeoutMs, readTimedOut, false);
        return complete ? std::optional<FtpReply>(reply) : std::nullopt;
    }

    FtpReply expect(std::initializer_list<int> codes)
    {
        FtpReply reply = readReply();
        if (!accepts(codes, reply.code))
            throw replyError(reply);
        return reply;
    }

    void send(QByteArrayView verb, const QByteArray* argument = nullptr)
    {
        if (argument)
            checkName(*argument);
        requireConnected();
        QByteArray line;
        line.reserve(verb.size() + (argument ? argument->size() + 1 : 0) + 2);
        line.append(verb);
        if (argument) {
            line.append(' ');
            line.append(*argument);
        }
        line += "\r\n";
        control->write(line);
        control->flush();
    }

    FtpReply command(QByteArrayView verb, const QByteArray& argument, std::initializer_list<int> codes)
    {
        send(verb, &argument);
        return expect(codes);
    }

    FtpReply command(QByteArrayView verb, std::initializer_list<int> codes)
    {
        send(verb);
        return expect(codes);
    }

    // The control connection, up to the server's greeting.
    void openControl()
    {
        control->connectToHost(profile.host, profile.port);
        wait(
            [&] {
                if (control->state() == QAbstractSocket::ConnectedState)
                    return true;
                if (control->state() == QAbstractSocket::UnconnectedState)
                    throw FtpError(0,
                                   QStringLiteral("Cannot connect to %1:%2: %3")
                                       .arg(profile.host)
                                       .arg(profile.port)
                                       .arg(control->errorString()));
                return false;
            },
            profile.connectTimeoutMs, connectTimedOut, false);
        expect({ 220 });
    }

    // Waits for socket's TLS handshake, within the connect limit; false when it failed.
    template<typename Encrypted> bool handshake(QSslSocket& socket, Encrypted encrypted, bool needControl)
    {
        waitFor([&] { return encrypted() || socket.state() != QAbstractSocket::ConnectedState; },
                profile.connectTimeoutMs, needControl);
        return encrypted();
    }

    // The one place where a TLS shortfall is settled, as verdict() has it: the step fails and
    // the connection is closed, or that part of the session goes on without TLS and the
    // downgrade is recorded in security().
    void shortfall(TlsShortfall what, int code, const QString& detail)
    {
        if (verdict(profile.tls, what) == TlsVerdict::Fail) {
            closeAll();
            throw FtpError(code, shortfallText(what, detail));
        }
        security.downgrades.append({ what, detail });
    }

    void shortfall(TlsShortfall what, const FtpError& refusal) { shortfall(what, refusal.code(), detailOf(refusal)); }

    // AUTH TLS and the control connection's handshake within the connect limit. In a session
    // made anew (renewal) the server has taken TLS before: its refusal now is no reason to log in
    // in clear.
    void secureControl(bool renewal)
    {
        if (profile.tls == TlsPolicy::Off)
            return;
        // No TLS library at hand (a package without its TLS plugin).
        if (!QSslSocket::supportsSsl())
            return shortfall(TlsShortfall::NoTlsLibrary, 0, {});
        const QByteArray mechanism("TLS");
        send("AUTH", &mechanism);
        const FtpReply reply = readReply();
        if (reply.code != 234)
            return shortfall(renewal ? TlsShortfall::AuthRefusedOnRenewal : TlsShortfall::AuthRefused,
                             replyError(reply));
        // From here the session is encrypted or the connect fails: nothing below goes on in clear.
        static_assert(verdict(TlsPolicy::Auto, TlsShortfall::HandshakeFailed) == TlsVerdict::Fail);
        // Bytes after the 234 came in clear; inside TLS they would pass for replies.
        if (reader.buffered() != 0 || control->bytesAvailable() != 0)
            shortfall(TlsShortfall::HandshakeFailed, 0, QStringLiteral("the server sent clear text after 234"));
        prepareTls(*control, profile.host, {});
        control->startClientEncryption();
        const auto encrypted = [this] { return control->isEncrypted(); };
        const bool done = handshake(*control, encrypted, false);
        const bool pinned = matchesPin(control->peerCertificate(), profile.tlsPins);
        if (!security.certificateErrors.isEmpty() && !pinned)
            shortfall(TlsShortfall::UntrustedCertificate, 0, errorsText(security.certificateErrors));
        if (!done)
            shortfall(TlsShortfall::HandshakeFailed, 0,
                      control->state() == QAbstractSocket::ConnectedState
                          ? QStringLiteral("no answer within the connect limit")
                          : control->errorString());
        security.controlEncrypted = true;
        security.certificate = control->peerCertificate();
        security.certificatePinned = pinned;
    }

    static QString errorsText(const QList<QSslError>& errors)
    {
        QStringList texts;
        for (const QSslError& error : errors)
            texts.append(error.errorString());
        return texts.join(QStringLiteral("; "));
    }

    // Up to the login and the binary type, inside TLS as the policy has it.
    void login(bool renewal)
    {
        const QByteArray user = profile.user.toUtf8();
        const QByteArray password = profile.password.toUtf8();
        checkName(user);
        checkName(password);
        openControl();
        secureControl(renewal);
        if (command("USER", user, { 230, 331 }).code == 331)
            command("PASS", password, { 230 });
        command("TYPE", QByteArray("I"), { 200 });
        binary = true;
        command("SYST", { 200, 215, 500 });
    }

    // The session the server ended, anew, data plain: the login and the folders entered since.
    // A failure closes it, so that nothing goes on in another folder. What was given up before
    // stays on record; nothing else of the ended session carries over (closeAll()), whatever
    // way it ended. It runs inside the transfer's operation: a handler that runs in its waits
    // is held to the same rules as in any other (FtpClient.h).
    void renewSession(const QList<TlsDowngrade>& downgrades)
    {
        const QPointer<FtpClient> self(q);
        try {
            closeAll();
            security.downgrades = downgrades;
            login(true);
            for (const QByteArray& folder : std::as_const(folders))
                command("CWD", folder, { 250 });
        } catch (...) {
            if (self)
                closeAll();
            throw;
        }
    }

    // PBSZ 0 and PROT P on an encrypted control connection.
    void protectData()
    {
        if (!security.controlEncrypted)
            return;
        const QByteArray bufferSize("0");
        send("PBSZ", &bufferSize);
        if (const FtpReply reply = readReply(); reply.code != 200)
            return shortfall(TlsShortfall::DataProtectionRefused, replyError(reply));
        const QByteArray level("P");
        send("PROT", &level);
        if (const FtpReply reply = readReply(); reply.code != 200)
            return shortfall(TlsShortfall::DataProtectionRefused, replyError(reply));
        security.dataProtected = true;
    }

    // PROT C after a refused protected data connection; false when the server has ended the
    // session instead (vsftpd does, with its refusal). Its 200 may follow the refused
    // transfer's last replies, which the server can send late; any other answer refuses it.
    bool unprotectData()
    {
        data->abort();
        security.dataProtected = false;
        if (control->state() != QAbstractSocket::ConnectedState)
            return false;
        const QByteArray level("C");
        send("PROT", &level);
        static_assert(verdict(TlsPolicy::Auto, TlsShortfall::PlainDataRefused) == TlsVerdict::Fail);
        for (int leftovers = 0;; ++leftovers) {
            const std::optional<FtpReply> reply = replyUnlessClosed();
            if (!reply)
                return false;
            if (reply->code == 200)
                return true;
            if (!endsTransfer(reply->code) || leftovers == maxLeftoverReplies)
                shortfall(TlsShortfall::PlainDataRefused, replyError(*reply));
        }
    }

    // Runs one transfer; when the server refuses its protected data connection and the policy
    // lets data go plain, PROT C and, if repeatable, the same transfer once more.
    template<typename Attempt> auto transfer(Attempt attempt, bool repeatable = true)
    {
        try {
            return attempt();
        } catch (const ProtectedDataRefused& refused) {
            shortfall(TlsShortfall::ProtectedDataRefused, refused.error);
            // A renewal starts from a closed connection, which forgets them.
            const QList<TlsDowngrade> downgrades = security.downgrades;
            if (!unprotectData()) {
                // A user's cut-off is no refusal.
                if (cutOff)
                    throw FtpError(0, QString::fromLatin1(connectionClosed));
                renewSession(downgrades);
            }
            if (!repeatable)
                throw FtpError(refused.error.code(),
                               shortfallText(TlsShortfall::ProtectedDataRefused, detailOf(refused.error)));
            return attempt();
        }
    }

    // The command that starts a transfer, then the data connection's handshake.
    void startTransfer(QByteArrayView verb, const QByteArray* argument, std::initializer_list<int> codes)
    {
        send(verb, argument);
        const FtpReply reply = readReply();
        if (!accepts(codes, reply.code)) {
            if (security.dataProtected && refusesProtectedData(reply.code))
                throw ProtectedDataRefused { replyError(reply) };
            throw replyError(reply);
        }
        const auto encrypted = [this] { return dataEncrypted; };
        if (!security.dataProtected || handshake(*data, encrypted, true))
            return;
        const QString why = data->errorString();
        data->abort();
        replyUnlessClosed(); // the refused transfer's end, whatever it says
        throw ProtectedDataRefused { FtpError(0, QStringLiteral("TLS handshake failed: %1").arg(why)) };
    }

    // The final reply, as finishTransfer(); a refusal after nothing moved is the server's
    // refusal of the protected data connection (the session we offered to resume), not a
    // failure of the transfer.
    std::optional<FtpReply> finishProtectedTransfer(qint64 moved)
    {
        try {
            return finishTransfer();
        } catch (const FtpError& error) {
            if (security.dataProtected && moved == 0 && refusesProtectedData(error.code()))
                throw ProtectedDataRefused { error };
            throw;
        }
    }

    // PASV, then the data connection to the control connection's peer: the address in the
    // reply is ignored, so a server cannot send us to another host.
    void openData()
    {
        const FtpReply reply = command("PASV", { 227 });
        const auto address = parsePassiveAddress(reply.text());
        if (!address)
            throw FtpError(reply.code, QStringLiteral("The server's passive reply holds no address."));
        forgetDataConnection();
        data->setReadBufferSize(dataReadBufferSize);
        data->connectToHost(control->peerAddress(), address->port);
        wait(
            [&] {
                if (data->state() == QAbstractSocket::ConnectedState)
                    return true;
                if (data->state() == QAbstractSocket::UnconnectedState)
                    fail(QStringLiteral("No data connection: %1").arg(data->errorString()));
                return false;
            },
            profile.connectTimeoutMs, connectTimedOut, true);
        // The handshake runs while the command is sent: some servers take it up only then.
        if (security.dataProtected) {
            prepareTls(*data, profile.host, resumableSession(*control));
            data->startClientEncryption();
        }
    }

    void emitWork(WorkMode mode, qint64 count)
    {
        const QPointer<FtpClient> self(q);
        Q_EMIT q->work(mode, count);
        if (!self || cutOff)
            throw FtpError(0, QString::fromLatin1(connectionClosed));
    }

    // Reads the data connection until the server closes it, every block handed to consume().
    template<typename Consume> qint64 receive(Consume consume)
    {
        qint64 total = 0;
        for (;;) {
            while (data->bytesAvailable() > 0) {
                const qint64 n = data->read(block.data(), block.size());
                if (n <= 0)
                    break;
                consume(block.constData(), n);
                total += n;
                emitWork(WorkMode::Read, total);
            }
            if ((data->state() == QAbstractSocket::UnconnectedState || dataEnded) && data->bytesAvailable() <= 0)
                break;
            wait(
                [&] {
                    return data->bytesAvailable() > 0 || data->state() == QAbstractSocket::UnconnectedState
                        || dataEnded;
                },
                profile.replyTimeoutMs, readTimedOut, true);
        }
        const auto error = data->error();
        if (error != QAbstractSocket::RemoteHostClosedError && error != QAbstractSocket::UnknownSocketError)
            fail(QStringLiteral("The data connection failed: %1").arg(data->errorString()));
        // Our end too: a server may hold its final reply until we have closed.
        data->abort();
        return total;
    }

    // 225, 226 or 250 ends a transfer. 426 says that the server aborted it; the 226 it still
    // owes is read to keep in step. Returns the 426 of an aborted transfer.
    std::optional<FtpReply> finishTransfer()
    {
        FtpReply reply = readReply();
        if (reply.code == 426) {
            const FtpReply aborted = reply;
            reply = readReply();
            if (reply.code != 226)
                throw replyError(reply);
            return aborted;
        }
        if (!accepts({ 225, 226, 250 }, reply.code))
            throw replyError(reply);
        return std::nullopt;
    }

    // Marks the client busy for one operation; whatever way the operation ends, no data
    // connection is left open. Harmless when the client was freed during the operation.
    class Operation
    {
    public:
        Operation(FtpClient* client, Private* d)
            : m_client(client)
            , m_d(d)
        {
            if (d->busy)
                throw FtpError(0, QStringLiteral("Another FTP operation is under way."));
            d->busy = true;
            d->cutOff = false;
            d->profile = d->nextProfile;
        }
        ~Operation()
        {
            if (!m_client)
                return;
            m_d->data->abort();
            m_d->busy = false;
            m_d->cutOff = false;
        }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        QPointer<FtpClient> m_client;
        Private* m_d;
    };
};

FtpClient::FtpClient(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
    d->block.resize(blockSize);
    d->controlChunk.resize(controlChunkSize);
}

FtpClient::~FtpClient()
{
    // A wait under way learns of this through its QPointer once its loop returns.
    d->wake();
    QObject::disconnect(d->control, nullptr, this, nullptr);
    QObject::disconnect(d->data, nullptr, this, nullptr);
    d->data->abort();
    d->control->abort();
}

void FtpClient::setProfile(const ConnectionProfile& profile)
{
    d->nextProfile = profile;
}

const ConnectionProfile& FtpClient::profile() const
{
    return d->nextProfile;
}

void FtpClient::connectToHost()
{
    Private::Operation operation(this, d.get());
    const QPointer<FtpClient> self(this);
    if (d->control->state() != QAbstractSocket::UnconnectedState)
        d->fail(QStringLiteral("Already connected."));
    d->closeAll();
    d->folders.clear();
    try {
        d->login(false);
        d->protectData();
    } catch (...) {
        if (self)
            d->closeAll();
        throw;
    }
}

const SessionSecurity& FtpClient::security() const
{
    return d->security;
}

bool FtpClient::isConnected() const
{
    return d->control->state() == QAbstractSocket::ConnectedState;
}

void FtpClient::setBinary()
{
    Private::Operation operation(this, d.get());
    if (d->binary && isConnected())
        return;
    d->command("TYPE", QByteArray("I"), { 200 });
    d->binary = true;
}

void FtpClient::changeDir(const QByteArray& folder)
{
    Private::Operation operation(this, d.get());
    d->command("CWD", folder, { 250 });
    d->folders.append(folder);
}

QList<QByteArray> FtpClient::list()
{
    Private::Operation operation(this, d.get());
    d->requireConnected();
    return d->transfer([&] {
        d->openData();
        d->startTransfer("LIST", nullptr, { 125, 150 });
        QByteArray text;
        const qint64 total = d->receive([&](const char* bytes, qint64 n) {
            if (text.size() + n > maxListingSize)
                d->fail(QStringLiteral("The listing from the server is too long."));
            text.append(bytes, n);
        });
        d->finishProtectedTransfer(total); // the lines of an aborted listing are still the server's lines
        return splitLines(text);
    });
}

qint64 FtpClient::size(const QByteArray& name)
{
    Private::Operation operation(this, d.get());
    d->send("SIZE", &name);
    return sizeFromReply(d->readReply());
}

qint64 FtpClient::retrieve(const QByteArray& name, QIODevice& sink)
{
    Private::Operation operation(this, d.get());
    checkName(name);
    d->requireConnected();
    return d->transfer([&] {
        d->openData();
        d->startTransfer("RETR", &name, { 125, 150 });
        qint64 total = 0;
        try {
            total = d->receive([&](const char* bytes, qint64 n) {
                if (sink.write(bytes, n) != n)
                    throw SinkFailed { sink.errorString() };
            });
        } catch (const SinkFailed& failed) {
            // Only this transfer ends: the server's word on it keeps the control connection in
            // step.
            d->data->abort();
            d->readReply();
            throw FtpError(0, QStringLiteral("Cannot write the local file: %1").arg(failed.text));
        }
        if (const auto aborted = d->finishProtectedTransfer(total))
            throw replyError(*aborted);
        if (d->dataEnd.wasReset())
            throw FtpError(0, QStringLiteral("The data connection was reset: the file did not arrive whole."));
        return total;
    });
}

bool FtpClient::lastDataEndedWithCloseNotify() const
{
    return d->dataEncrypted && d->dataCloseNotify;
}

void FtpClient::store(QIODevice& source, const QByteArray& name)
{
    Private::Operation operation(this, d.get());
    checkName(name);
    d->requireConnected();
    const qint64 start = source.pos();
    // A refused protected upload is sent again from the start, which a sequential source lacks.
    d->transfer(
        [&] {
            if (source.pos() != start && !source.seek(start))
                throw FtpError(0, QStringLiteral("Cannot read the local file again: %1").arg(source.errorString()));
            d->openData();
            d->startTransfer("STOR", &name, { 110, 125, 150 });

            QSslSocket* data = d->data;
            // Inside TLS, encrypted bytes wait on their own.
            const auto queued = [data] { return data->bytesToWrite() + data->encryptedBytesToWrite(); };
            d->dataWritten = 0;
            qint64 handedOver = 0;
            // Some TLS backends (schannel) count the encrypted bytes as written: the bytes of
            // the file that moved are never more than those handed over.
            const auto moved = [&] { return std::min(d->dataWritten, handedOver); };
            qint64 reported = 0;
            bool atEnd = false;
            for (;;) {
                while (!atEnd && queued() < uploadWriteAhead) {
                    const qint64 n = source.read(d->block.data(), d->block.size());
                    if (n < 0)
                        d->fail(QStringLiteral("Cannot read the local file: %1").arg(source.errorString()));
                    if (n == 0) {
                        atEnd = true;
                        break;
                    }
                    if (data->write(d->block.constData(), n) != n)
                        break; // the connection is gone; told below
                    handedOver += n;
                }
                if (moved() > reported) {
                    reported = moved();
                    d->emitWork(WorkMode::Write, reported);
                }
                if (data->state() != QAbstractSocket::ConnectedState) {
                    // The server's final reply tells why; short of that, the upload is still
                    // incomplete. A refusal means it kept nothing.
                    data->abort();
                    d->finishProtectedTransfer(0);
                    throw FtpError(0, QStringLiteral("The data connection was closed during the upload."));
                }
                if (atEnd && queued() == 0)
                    break;
                d->wait(
                    [&] {
                        return moved() > reported || data->state() != QAbstractSocket::ConnectedState
                            || (atEnd ? queued() == 0 : queued() < uploadWriteAhead);
                    },
                    d->profile.replyTimeoutMs, readTimedOut, true);
            }
            // Our end in order: bytes the server sent that nobody read (TLS 1.3 session tickets)
            // would make our close a reset, which throws away whatever of the file had not left yet.
            d->dataEnd.closeInOrder();
            data->disconnectFromHost();
            d->wait([&] { return data->state() == QAbstractSocket::UnconnectedState; }, d->profile.replyTimeoutMs,
                    readTimedOut, true);
            if (const auto aborted = d->finishProtectedTransfer(0))
                throw replyError(*aborted);
        },
        !source.isSequential());
}

void FtpClient::rename(const QByteArray& from, const QByteArray& to)
{
    Private::Operation operation(this, d.get());
    checkName(to);
    d->command("RNFR", from, { 350 });
    d->command("RNTO", to, { 250 });
}

void FtpClient::remove(const QByteArray& name)
{
    Private::Operation operation(this, d.get());
    d->command("DELE", name, { 250 });
}

void FtpClient::disconnectFromHost()
{
    if (d->busy)
        d->cutOff = true;
    d->closeAll();
    d->wake();
}

bool FtpClient::isBusy() const
{
    return d->busy;
}

} // namespace kavrin::ftp
