/*
 * Runs a Python FTP server script for tests and reads back what it logged. start either hands the
 * arguments to ServerLauncher when that is available, or runs the system Python itself and reads
 * the port from the first line the server prints. stop ends whichever was started, and the
 * destructor calls it. The server logs control and data events to commands.log in a temporary
 * folder: log parses that file into entries, and commands keeps the control lines. profile builds
 * client settings for the port in use.
 */
#include "support/FtpTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

QString logPath(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("commands.log"));
}

} // namespace

FtpTestServer::FtpTestServer(const QString& root, const QString& user, const QString& password)
    : m_root(root)
    , m_user(user)
    , m_password(password)
{
}

FtpTestServer::~FtpTestServer()
{
    stop();
}

bool FtpTestServer::start(QString* error)
{
    // Every failure records its reason, stops whatever has started and returns false.
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    if (!m_logDir.isValid())
        return failed(QStringLiteral("no temporary folder for the log"));
    m_process.setStandardErrorFile(m_logDir.filePath(QStringLiteral("server.err")));
    QStringList arguments { QStringLiteral(KAVRIN_TEST_SCRIPTS "/ftp_server.py"), m_root, m_user, m_password,
                            logPath(m_logDir) };
    QStringList options;
    // Indexed by the Tls value, so this order must follow the enum's; entry 0 (Off) is never read
    // because Off adds no option.
    static const char* const tlsOptions[] = { nullptr, "tls=1", "tls=1.2", "tls=broken" };
    if (m_tls != Tls::Off)
        options.append(QString::fromLatin1(tlsOptions[int(m_tls)]));
    if (!m_faults.isEmpty())
        options.append(m_faults);
    // TLS and fault options travel as one comma-joined argument after the log path; TLS alone with
    // no faults gives just "tls=1".
    if (!options.isEmpty())
        arguments.append(options.join(QLatin1Char(',')));
    if (ServerLauncher::isAvailable()) {
        QString why;
        m_port = m_launched.start(arguments, m_logDir.filePath(QStringLiteral("server.err")), &why);
        // A port of 0 from the launcher means failure, and failed records why.
        return m_port != 0 || failed(why);
    }
    m_process.start(QStringLiteral(KAVRIN_SYSTEM_PYTHON), arguments);
    if (!m_process.waitForStarted(10000))
        return failed(QStringLiteral("cannot start %1: %2").arg(KAVRIN_SYSTEM_PYTHON, m_process.errorString()));

    QByteArray output;
    const QDeadlineTimer deadline(15000);
    // The port is the first full line of output; reading goes on until a newline arrives, the
    // deadline passes or the process stops running.
    while (!output.contains('\n')) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return failed(QStringLiteral("the server gave no port"));
        m_process.waitForReadyRead(int(deadline.remainingTime()));
        output += m_process.readAllStandardOutput();
    }
    bool ok = false;
    // Only the text before the first newline counts: "2121\n..." gives 2121, while 0, anything
    // above 65535 or a non-number is refused.
    const uint port = output.left(output.indexOf('\n')).trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return failed(QStringLiteral("the server printed no port: %1").arg(QString::fromUtf8(output)));
    m_port = quint16(port);
    return true;
}

void FtpTestServer::stop()
{
    m_launched.stop();
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing its input ends the server; SIGTERM and then a kill if it lingers.
    m_process.closeWriteChannel();
    // Each step waits up to 3 seconds, so stop can block for about 9 seconds in the worst case.
    if (!m_process.waitForFinished(3000)) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    m_port = 0;
}

QList<FtpTestServer::LogEntry> FtpTestServer::log() const
{
    QFile file(logPath(m_logDir));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<LogEntry> entries;
    // "control tls|clear LINE" or "data tls|clear resumed|new|- VERB"
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        LogEntry entry;
        entry.data = line.startsWith(QLatin1String("data "));
        entry.encrypted = line.section(QLatin1Char(' '), 1, 1) == QLatin1String("tls");
        // Data lines carry an extra resumed/new/- field, so their text starts one field later; a
        // section with only a start index keeps the rest of the line, spaces included.
        const int textField = entry.data ? 3 : 2;
        entry.resumed = entry.data && line.section(QLatin1Char(' '), 2, 2) == QLatin1String("resumed");
        entry.text = line.section(QLatin1Char(' '), textField);
        entries.append(entry);
    }
    return entries;
}

QStringList FtpTestServer::commands() const
{
    QStringList lines;
    for (const LogEntry& entry : log()) {
        if (!entry.data)
            lines.append(entry.text);
    }
    return lines;
}

QString FtpTestServer::errorOutput() const
{
    QFile file(m_logDir.filePath(QStringLiteral("server.err")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

kavrin::ftp::ConnectionProfile FtpTestServer::profile(int replyTimeoutMs) const
{
    kavrin::ftp::ConnectionProfile p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = m_port;
    p.user = m_user;
    p.password = m_password;
    // A test that asks for a long reply limit, so that no limit can end what it watches,
    // gets as long a connect limit.
    p.connectTimeoutMs = std::max(5000, replyTimeoutMs);
    p.replyTimeoutMs = replyTimeoutMs;
    return p;
}

bool FtpTestServer::makeProgramFolder(const QString& root)
{
    // mkpath creates every missing level, and also returns true when the folder already exists.
    return QDir(root).mkpath(QStringLiteral("Sorvanta/Kavrin"));
}
