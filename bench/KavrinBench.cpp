// The program's own work against curl doing the same on the same local server and files.
//
//   KavrinBench run [ROUNDS]        every benchmark, then one table
//   KavrinBench startup NS          one start of the main window in the working directory
//   KavrinBench book COUNT [FIRST]  a client book of COUNT clients in the working directory, their
//                                   tax numbers from FIRST on
//   KavrinBench idle                the main window shown, nothing done: peak memory
//   KavrinBench download PORT DIR   the main window, then one download of big.bin into DIR
//   KavrinBench refresh PORT [USER PASSWORD]
//                                   the main window, then one refresh run, as Osveži starts it,
//                                   from the working directory's book against 127.0.0.1:PORT;
//                                   prints the files then in the transfer folder
//   KavrinBench timed-refresh PORT  the same run; prints its seconds, the start-up left out
//
// startup, idle, download and timed-refresh are the fresh processes that "run" starts for its
// rounds; each prints one line of numbers. refresh is the run that scripts/soak.sh kills, and
// the one that scripts/tls-vsftpd.sh drives against another server. KAVRIN_BENCH_WINDOWS names
// a command that starts the Windows build of this program under Wine: "run" then times its
// refresh run beside this build's. Only 127.0.0.1 is ever contacted.
//
// The Windows build itself runs under Wine too (scripts/bench.sh --windows), where it cannot
// start the Linux curl: there it compares only itself with itself, TLS beside plain.

#include "KavrinApplication.h"
#include "KavrinOsnovaForm.h"
#include "PrenosNaFTPForm.h"
#include "files/TransferFolder.h"
#include "support/FtpTestServer.h"
#include "support/PeakMemory.h"
#include "support/StoreBook.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace kavrin;

namespace {

const QString user = QStringLiteral("kavrin");
const QString password = QStringLiteral("prenos-test");
constexpr qint64 bigFileSize = 512LL * 1024 * 1024;
constexpr qint64 gibFileSize = 1024LL * 1024 * 1024;
constexpr int perClientClients = 100;
constexpr int perClientFolderFiles = 2000;
constexpr int smallFiles = 2000;
constexpr int smallFileSize = 4 * 1024;
constexpr int startupClients = 10000;
// Any one child process or curl run; a hang ends the round as a failure.
constexpr int processTimeoutMs = 10 * 60 * 1000;

// Ends the benchmark; main() reports it after the temporary folders and the server are gone.
[[noreturn]] void die(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}

void progress(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// One clock for all processes of a run (CLOCK_MONOTONIC; on Windows the performance counter).
qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What was written reaches the disk before a timed round. Windows has no such call for the
// whole system; there our own downloads are flushed by the program and curl is not run.
void flushDisks()
{
#ifndef Q_OS_WIN
    ::sync();
#endif
}

// The Linux curl, which a Windows program under Wine cannot start.
constexpr bool withCurl =
#ifdef Q_OS_WIN
    false;
#else
    true;
#endif

ftp::ConnectionProfile localProfile(quint16 port, const QString& account = user, const QString& secret = password)
{
    ftp::ConnectionProfile profile;
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = port;
    profile.user = account;
    profile.password = secret;
    profile.connectTimeoutMs = 5000;
    profile.replyTimeoutMs = 30000;
    return profile;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        die(QStringLiteral("cannot write %1").arg(path));
}

void removeFilesIn(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

int fileCount(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::Files | QDir::Hidden).size());
}

// Runs a program to its end; its wall time in seconds, or nothing when it failed.
std::optional<double> timeProcess(const QString& program, const QStringList& arguments,
                                  const QString& workingDirectory = {}, QByteArray* output = nullptr)
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(processTimeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return seconds;
}

void pumpEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A client book in folder with count active clients, created by the program itself.
void makeBook(const QString& folder, int count, int firstNumber)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    {
        TKavrinOsnova creator(localProfile(1));
    }
    QDir::setCurrent(folder); // the window's file list has entered the transfer folder
    {
        StoreBook book(QStringLiteral("BENCHBOOK"));
        // One transaction: one write to the disk instead of one per row.
        QSqlDatabase connection = book.database().connection();
        connection.transaction();
        for (int i = 0; i < count; ++i) {
            book.exec(QStringLiteral("insert into book (davcna, naziv, aktiven) values (?, ?, ?)"),
                      { QString::number(firstNumber + i), QStringLiteral("Stranka %1").arg(i, 5, 10, QLatin1Char('0')),
                        true });
        }
        if (!connection.commit())
            die(QStringLiteral("cannot write the client book"));
    }
    QDir::setCurrent(previous);
}

struct Row
{
    QString name;
    QString ours;
    QString baseline;
    QString ratio;
    QString goal; // empty: a figure to report, with no goal
    bool met = false;
};

QString seconds(double value)
{
    return QStringLiteral("%1 s").arg(value, 0, 'f', 3);
}

Row timeRow(const QString& name, const std::vector<double>& ours, const std::vector<double>& baseline, double goal)
{
    const double o = median(ours);
    const double b = median(baseline);
    const double ratio = b > 0 ? o / b : 0;
    return { name,
             seconds(o),
             seconds(b),
             QStringLiteral("%1x").arg(ratio, 0, 'f', 2),
             QStringLiteral("<= %1x").arg(goal, 0, 'f', 2),
             b > 0 && ratio <= goal };
}

// The ratio only, for a comparison that has no goal.
Row figureRow(const QString& name, const std::vector<double>& ours, const std::vector<double>& baseline)
{
    Row row = timeRow(name, ours, baseline, 0);
    row.goal.clear();
    return row;
}

void printTable(const QList<Row>& rows)
{
    const auto line = [](const QString& a, const QString& b, const QString& c, const QString& d, const QString& e,
                         const QString& f) {
        std::printf(
            "%s\n",
            qPrintable(
                QStringLiteral("%1 %2 %3 %4 %5 %6").arg(a, -34).arg(b, 12).arg(c, 12).arg(d, 10).arg(e, -11).arg(f)));
    };
    line(QStringLiteral("benchmark"), QStringLiteral("ours"), QStringLiteral("baseline"), QStringLiteral("ratio"),
         QStringLiteral(" goal"), QStringLiteral("result"));
    for (const Row& row : rows)
        line(row.name, row.ours, row.baseline, row.ratio, QLatin1Char(' ') + row.goal,
             row.goal.isEmpty() ? QStringLiteral("figure")
                 : row.met      ? QStringLiteral("met")
                                : QStringLiteral("MISSED"));
    std::fflush(stdout);
}

class Bench
{
public:
    Bench(QString self, int rounds)
        : m_self(std::move(self))
        , m_rounds(rounds)
    {
        if (!m_work.isValid())
            die(QStringLiteral("no temporary folder"));
        m_remote = m_work.filePath(QStringLiteral("server/Sorvanta/Kavrin"));
        m_local = m_work.filePath(QStringLiteral("local"));
        if (!QDir().mkpath(m_remote) || !QDir().mkpath(m_local))
            die(QStringLiteral("cannot make the bench folders"));
        // The same folder served twice: plain, and with explicit TLS.
        m_server = std::make_unique<FtpTestServer>(m_work.filePath(QStringLiteral("server")), user, password);
        m_tlsServer = std::make_unique<FtpTestServer>(m_work.filePath(QStringLiteral("server")), user, password);
        m_tlsServer->setTls(FtpTestServer::Tls::On);
        QString error;
        if (!m_server->start(&error) || !m_tlsServer->start(&error))
            die(QStringLiteral("the local FTP server: %1").arg(error));
        // curl opens its data connections in active mode (PORT, on 127.0.0.1): its passive
        // path here now and then stalls a data connection for a whole second, which would
        // flatter us. The round trips per file are the same.
        m_curl = QStringLiteral("curl");
    }

    ~Bench() { removeFilesIn(files::transferFolderPath()); }

    bool hasWindowsProgram() const { return !m_windowsProgram.isEmpty(); }

    QString url(const QString& path) const
    {
        return QStringLiteral("ftp://%1:%2@127.0.0.1:%3/Sorvanta/Kavrin/%4")
            .arg(user, password)
            .arg(m_server->port())
            .arg(path);
    }

    // curl fetching the folder or file at path from the plain server into output. (curl and
    // this pyftpdlib do not agree on TLS data connections: the TLS rows compare us with us.)
    QStringList curlArguments(const QString& path, const QString& output) const
    {
        return { QStringLiteral("-sS"),
                 QStringLiteral("--ftp-port"),
                 QStringLiteral("127.0.0.1"),
                 QStringLiteral("-o"),
                 output,
                 url(path) };
    }

    static int logins(const FtpTestServer& server)
    {
        return int(server.commands().filter(QRegularExpression(QStringLiteral("^USER "))).size());
    }
    int logins() const { return logins(*m_server); }

    // Rounds interleave ours, curl's and, with tls, ours over TLS, so that a busy machine
    // weighs on each alike.
    struct Times
    {
        std::vector<double> ours, curl, oursTls, peakKiB;

        // What a round measured, for its progress line; curl's and TLS's only where timed.
        QString roundLine(int round) const
        {
            return QStringLiteral("  round %1: ours %2 s%3%4")
                .arg(round + 1)
                .arg(ours.back(), 0, 'f', 3)
                .arg(curl.size() == ours.size() ? QStringLiteral(", curl %1 s").arg(curl.back(), 0, 'f', 3) : QString())
                .arg(oursTls.size() == ours.size()
                         ? QStringLiteral(", ours over TLS %1 s").arg(oursTls.back(), 0, 'f', 3)
                         : QString());
        }
    };

    // Ours one fresh process per round, so its peak memory is its own.
    Times downloads(qint64 size, const QString& bookFolder, bool tls)
    {
        const QString big = m_remote + QStringLiteral("/big.bin");
        {
            QFile file(big);
            if (!file.open(QIODevice::WriteOnly))
                die(QStringLiteral("cannot write %1").arg(big));
            for (qint64 written = 0; written < size; written += 8 * 1024 * 1024)
                file.write(randomBytes(8 * 1024 * 1024));
        }
        const QString target = m_local + QStringLiteral("/big.bin");
        const auto ours = [&](const FtpTestServer& server, std::vector<double>& seconds) {
            QFile::remove(target);
            flushDisks();
            QByteArray output;
            const auto total = timeProcess(
                m_self, { QStringLiteral("download"), QString::number(server.port()), m_local }, bookFolder, &output);
            const QList<QByteArray> numbers = output.trimmed().split(' ');
            if (!total || numbers.size() != 3 || QFileInfo(target).size() != size)
                die(QStringLiteral("our download failed: %1").arg(QString::fromUtf8(output)));
            seconds.push_back(numbers[0].toDouble());
            return numbers[2].toDouble();
        };
        Times times;
        for (int round = 0; round < m_rounds; ++round) {
            times.peakKiB.push_back(ours(*m_server, times.ours));

            if (withCurl) {
                QFile::remove(target);
                flushDisks();
                QElapsedTimer clock;
                clock.start();
                if (!timeProcess(m_curl, curlArguments(QStringLiteral("big.bin"), target))
                    || !timeProcess(QStringLiteral("sync"), { target }) || QFileInfo(target).size() != size)
                    die(QStringLiteral("curl's download failed"));
                times.curl.push_back(clock.nsecsElapsed() / 1e9);
            }
            if (tls)
                ours(*m_tlsServer, times.oursTls);
            QFile::remove(target);
            progress(times.roundLine(round)
                     + QStringLiteral("; peak %1 MiB downloading").arg(times.peakKiB.back() / 1024, 0, 'f', 1));
        }
        QFile::remove(big);
        return times;
    }

    // 1 and 5: the download and its peak memory against the program standing idle.
    QList<Row> download()
    {
        progress(QStringLiteral("[1] download of 512 MiB, [5] its peak memory"));
        QTemporaryDir bookFolder(m_work.filePath(QStringLiteral("book-XXXXXX")));
        makeBook(bookFolder.path(), 0, 0);
        const Times times = downloads(bigFileSize, bookFolder.path(), false);
        std::vector<double> idleKiB;
        for (int round = 0; round < m_rounds; ++round) {
            QByteArray output;
            if (!timeProcess(m_self, { QStringLiteral("idle") }, bookFolder.path(), &output))
                die(QStringLiteral("the idle program failed"));
            idleKiB.push_back(output.trimmed().toDouble());
        }
        const std::vector<double>& downloadKiB = times.peakKiB;
        const double added = (median(downloadKiB) - median(idleKiB)) / 1024;
        Row memory { QStringLiteral("5 peak memory, download vs idle"),
                     QStringLiteral("%1 MiB").arg(median(downloadKiB) / 1024, 0, 'f', 1),
                     QStringLiteral("%1 MiB").arg(median(idleKiB) / 1024, 0, 'f', 1),
                     QStringLiteral("+%1 MiB").arg(added, 0, 'f', 1),
                     QStringLiteral("<= +32 MiB"),
                     added <= 32 };
        if (!withCurl)
            return { memory };
        return { timeRow(QStringLiteral("1 download 512 MiB"), times.ours, times.curl, 1.1), memory };
    }

    // 6: 1 GiB against curl, and the same over TLS against our plain download.
    QList<Row> gibDownload()
    {
        progress(QStringLiteral("[6] download of 1 GiB, plain and over TLS"));
        QTemporaryDir bookFolder(m_work.filePath(QStringLiteral("book-XXXXXX")));
        makeBook(bookFolder.path(), 0, 0);
        const Times times = downloads(gibFileSize, bookFolder.path(), true);
        QList<Row> rows { figureRow(QStringLiteral("6' the same over TLS vs plain"), times.oursTls, times.ours) };
        if (withCurl)
            rows.prepend(timeRow(QStringLiteral("6 download 1 GiB"), times.ours, times.curl, 1.1));
        return rows;
    }

    // 2, and with tls 7: the refresh run for clients with nothing waiting, in a folder of
    // other names; 7 is the same over TLS against our plain run. With windows, 8: the same run
    // in a fresh process of the Windows build under Wine against one of this build.
    QList<Row> perClient(bool tls, bool windows)
    {
        progress(QStringLiteral("[2] %1 clients, a folder of %2 other files%3%4")
                     .arg(perClientClients)
                     .arg(perClientFolderFiles)
                     .arg(tls ? QStringLiteral(", [7] the same over TLS") : QString())
                     .arg(windows ? QStringLiteral(", [8] the Windows build under Wine") : QString()));
        for (int i = 0; i < perClientFolderFiles; ++i)
            writeFile(m_remote + QStringLiteral("/99999999_%1.xml").arg(i, 4, 10, QLatin1Char('0')), "<drugo/>");
        QTemporaryDir bookFolder(m_work.filePath(QStringLiteral("book-XXXXXX")));
        makeBook(bookFolder.path(), perClientClients, 20000001);

        const QString previous = QDir::currentPath();
        const auto ours = [&](const FtpTestServer& server, std::vector<double>& seconds) {
            // The window binds the book of the working directory, then enters the transfer folder.
            QDir::setCurrent(bookFolder.path());
            TKavrinOsnova window(localProfile(server.port()));
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                die(QStringLiteral("the main window was not shown"));
            const int before = logins(server);
            QElapsedTimer clock;
            clock.start();
            window.AdvGlowButton11Click();
            seconds.push_back(clock.nsecsElapsed() / 1e9);
            pumpEvents();
            if (logins(server) - before != perClientClients || fileCount(files::transferFolderPath()) != 0)
                die(QStringLiteral("our run did not serve every client"));
        };
        const auto ownProcess = [&](const QString& program, std::vector<double>& seconds) {
            const int before = logins();
            QByteArray output;
            const bool ran
                = timeProcess(program, { QStringLiteral("timed-refresh"), QString::number(m_server->port()) },
                              bookFolder.path(), &output)
                      .has_value();
            bool number = false;
            const double run = output.trimmed().split('\n').last().toDouble(&number);
            if (!ran || !number || logins() - before != perClientClients)
                die(QStringLiteral("the run of %1 did not serve every client: %2")
                        .arg(program, QString::fromUtf8(output)));
            seconds.push_back(run);
        };
        Times times;
        std::vector<double> linuxProcess, windowsProcess;
        for (int round = 0; round < m_rounds; ++round) {
            ours(*m_server, times.ours);
            if (withCurl) {
                QElapsedTimer clock;
                clock.start();
                for (int client = 0; client < perClientClients; ++client) {
                    if (!timeProcess(m_curl, curlArguments({}, QStringLiteral("/dev/null"))))
                        die(QStringLiteral("curl's listing failed"));
                }
                times.curl.push_back(clock.nsecsElapsed() / 1e9);
            }
            if (tls)
                ours(*m_tlsServer, times.oursTls);
            if (windows) {
                ownProcess(m_self, linuxProcess);
                ownProcess(m_windowsProgram, windowsProcess);
            }
            progress(times.roundLine(round)
                     + (windows ? QStringLiteral("; in a process of its own %1 s, Windows under Wine %2 s")
                                      .arg(linuxProcess.back(), 0, 'f', 3)
                                      .arg(windowsProcess.back(), 0, 'f', 3)
                                : QString()));
        }
        pumpEvents();
        QDir::setCurrent(previous);
        removeFilesIn(m_remote);
        QList<Row> rows;
        if (withCurl)
            rows.append(timeRow(QStringLiteral("2 refresh, 100 clients, no files"), times.ours, times.curl, 1.2));
        if (tls)
            rows.append(figureRow(QStringLiteral("7 the same over TLS vs plain"), times.oursTls, times.ours));
        if (windows)
            rows.append(timeRow(QStringLiteral("8 the same, Windows/Wine vs Linux"), windowsProcess, linuxProcess, 5));
        return rows;
    }

    // 3: one client, many small files, each fetched and deleted.
    QList<Row> smallFileRun()
    {
        progress(QStringLiteral("[3] one client, %1 files of %2 KiB").arg(smallFiles).arg(smallFileSize / 1024));
        QList<QString> names;
        QList<QByteArray> contents;
        for (int i = 0; i < smallFiles; ++i) {
            names.append(QStringLiteral("11111111_%1.xml").arg(i, 4, 10, QLatin1Char('0')));
            contents.append(randomBytes(smallFileSize));
        }
        const auto serve = [&] {
            for (int i = 0; i < smallFiles; ++i)
                writeFile(m_remote + QLatin1Char('/') + names[i], contents[i]);
        };
        const auto check = [&](const QString& folder, const QString& who) {
            if (fileCount(m_remote) != 0 || fileCount(folder) != smallFiles)
                die(QStringLiteral("%1 left %2 files on the server and fetched %3")
                        .arg(who)
                        .arg(fileCount(m_remote))
                        .arg(fileCount(folder)));
            QFile sample(folder + QLatin1Char('/') + names.last());
            if (!sample.open(QIODevice::ReadOnly) || sample.readAll() != contents.last())
                die(QStringLiteral("%1 fetched other bytes").arg(who));
        };

        // One curl run: a transfer per file, each followed by its DELE, on one connection.
        const QString config = m_work.filePath(QStringLiteral("small.curl"));
        {
            QFile file(config);
            if (!file.open(QIODevice::WriteOnly))
                die(QStringLiteral("cannot write %1").arg(config));
            for (const QString& name : names) {
                if (name != names.first())
                    file.write("next\n");
                file.write(QStringLiteral("silent\nshow-error\nftp-port = \"127.0.0.1\"\nurl = \"%1\"\noutput = "
                                          "\"%2/%3\"\nquote = \"-DELE %3\"\n")
                               .arg(url(name), m_local, name)
                               .toUtf8());
            }
        }

        QTemporaryDir bookFolder(m_work.filePath(QStringLiteral("book-XXXXXX")));
        makeBook(bookFolder.path(), 1, 11111111);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(bookFolder.path());
        std::vector<double> ours, curl, curlSynced;
        int curlLogins = 0;
        QStringList fetched;
        for (const QString& name : names)
            fetched.append(m_local + QLatin1Char('/') + name);
        {
            TKavrinOsnova window(localProfile(m_server->port()));
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                die(QStringLiteral("the main window was not shown"));
            for (int round = 0; round < m_rounds; ++round) {
                serve();
                removeFilesIn(files::transferFolderPath());
                flushDisks();
                QElapsedTimer clock;
                clock.start();
                window.AdvGlowButton11Click();
                ours.push_back(clock.nsecsElapsed() / 1e9);
                pumpEvents();
                check(files::transferFolderPath(), QStringLiteral("our run"));

                serve();
                removeFilesIn(m_local);
                flushDisks();
                const int before = logins();
                clock.start();
                if (!timeProcess(m_curl, { QStringLiteral("-K"), config }))
                    die(QStringLiteral("curl's run failed"));
                curl.push_back(clock.nsecsElapsed() / 1e9);
                curlLogins = logins() - before;
                check(m_local, QStringLiteral("curl"));
                // We write each file through to the disk before its DELE; curl does not.
                // Its files flushed afterwards show what that costs.
                const auto flushed = timeProcess(QStringLiteral("sync"), fetched);
                if (!flushed)
                    die(QStringLiteral("sync of curl's files failed"));
                curlSynced.push_back(curl.back() + *flushed);
                progress(QStringLiteral("  round %1: ours %2 s, curl %3 s, then sync %4 s (curl logged in %5 time(s))")
                             .arg(round + 1)
                             .arg(ours.back(), 0, 'f', 3)
                             .arg(curl.back(), 0, 'f', 3)
                             .arg(*flushed, 0, 'f', 3)
                             .arg(curlLogins));
            }
        }
        pumpEvents();
        QDir::setCurrent(previous);
        removeFilesIn(files::transferFolderPath());
        removeFilesIn(m_local);
        if (curlLogins != 1)
            die(QStringLiteral("curl did not keep one connection: %1 logins").arg(curlLogins));
        return { timeRow(QStringLiteral("3 refresh, 2000 files of 4 KiB"), ours, curl, 1.5),
                 timeRow(QStringLiteral("3' same, curl + sync of its files"), ours, curlSynced, 1.5) };
    }

    // 4: a fresh process per start, the big book against the empty one.
    Row startup()
    {
        progress(QStringLiteral("[4] start-up with %1 clients against an empty book").arg(startupClients));
        QTemporaryDir emptyBook(m_work.filePath(QStringLiteral("book-XXXXXX")));
        QTemporaryDir bigBook(m_work.filePath(QStringLiteral("book-XXXXXX")));
        makeBook(emptyBook.path(), 0, 0);
        makeBook(bigBook.path(), startupClients, 30000001);
        std::vector<double> big, empty;
        const auto start = [&](const QString& folder) {
            QByteArray output;
            if (!timeProcess(m_self, { QStringLiteral("startup"), QString::number(monotonicNs()) }, folder, &output))
                die(QStringLiteral("the start-up failed"));
            return output.trimmed().toDouble();
        };
        for (int round = 0; round < m_rounds; ++round) {
            big.push_back(start(bigBook.path()));
            empty.push_back(start(emptyBook.path()));
            progress(QStringLiteral("  round %1: %2 clients %3 s, empty %4 s")
                         .arg(round + 1)
                         .arg(startupClients)
                         .arg(big.back(), 0, 'f', 3)
                         .arg(empty.back(), 0, 'f', 3));
        }
        return timeRow(QStringLiteral("4 start-up, 10000 clients vs empty"), big, empty, 1.5);
    }

private:
    QString m_self;
    // The command that starts the Windows build under Wine; empty without one.
    QString m_windowsProgram = qEnvironmentVariable("KAVRIN_BENCH_WINDOWS");
    int m_rounds;
    QTemporaryDir m_work { QDir::tempPath() + QStringLiteral("/kavrin-bench-XXXXXX") };
    QString m_remote;
    QString m_local;
    QString m_curl;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<FtpTestServer> m_tlsServer;
};

// The main window as the program shows it at start.
std::unique_ptr<TKavrinOsnova> showMainWindow(const ftp::ConnectionProfile& profile)
{
    auto window = std::make_unique<TKavrinOsnova>(profile);
    window->showCentred();
    if (!QTest::qWaitForWindowExposed(window.get()))
        die(QStringLiteral("the main window was not shown"));
    return window;
}

// spawnedNs: the monotonic clock when the parent started this process, so the time
// includes loading the program and its libraries.
int startupMode(qint64 spawnedNs)
{
    const auto window = showMainWindow(localProfile(1));
    std::printf("%.6f\n", (monotonicNs() - spawnedNs) / 1e9);
    return 0;
}

int idleMode()
{
    const auto window = showMainWindow(localProfile(1));
    pumpEvents();
    std::printf("%lld\n", peakResidentKiB());
    return 0;
}

int downloadMode(quint16 port, const QString& folder)
{
    const auto main = showMainWindow(localProfile(port));
    pumpEvents();
    const qint64 idle = peakResidentKiB();
    auto* window = new TPrenosNaFTP(localProfile(port));
    window->show();
    QElapsedTimer clock;
    clock.start();
    const bool done = window->VzpostaviPovezavo(QStringLiteral("Kavrin"))
        && window->PotegniDatoteko(QStringLiteral("big.bin"), folder, QString());
    window->PrekiniPovezavo();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    window->close();
    pumpEvents();
    if (!done)
        die(QStringLiteral("PotegniDatoteko failed"));
    std::printf("%.6f %lld %lld\n", elapsed, idle, peakResidentKiB());
    return 0;
}

// In the working directory's client book, against the server of the profile.
int refreshMode(const ftp::ConnectionProfile& profile)
{
    const auto window = showMainWindow(profile);
    window->AdvGlowButton11Click();
    pumpEvents();
    for (const QString& name : QDir(files::transferFolderPath()).entryList(QDir::Files | QDir::Hidden))
        std::printf("%s\n", qPrintable(name));
    return 0;
}

// The run alone, without the start of the process and the program, which under Wine is a
// cost of its own.
int timedRefreshMode(const ftp::ConnectionProfile& profile)
{
    const auto window = showMainWindow(profile);
    QElapsedTimer clock;
    clock.start();
    window->AdvGlowButton11Click();
    std::printf("%.6f\n", clock.nsecsElapsed() / 1e9);
    pumpEvents();
    return 0;
}

} // namespace

int run(int argc, char** argv)
{
    gui::KavrinApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);
    if (mode == QLatin1String("startup") && arguments.size() == 3)
        return startupMode(arguments[2].toLongLong());
    if (mode == QLatin1String("book") && (arguments.size() == 3 || arguments.size() == 4)) {
        makeBook(QDir::currentPath(), arguments[2].toInt(), arguments.value(3, QStringLiteral("30000001")).toInt());
        return 0;
    }
    if (mode == QLatin1String("idle"))
        return idleMode();
    if (mode == QLatin1String("download") && arguments.size() == 4)
        return downloadMode(quint16(arguments[2].toUInt()), arguments[3]);
    if (mode == QLatin1String("refresh") && (arguments.size() == 3 || arguments.size() == 5)) {
        const quint16 port = quint16(arguments[2].toUInt());
        return refreshMode(arguments.size() == 5 ? localProfile(port, arguments[3], arguments[4]) : localProfile(port));
    }
    if (mode == QLatin1String("timed-refresh") && arguments.size() == 3)
        return timedRefreshMode(localProfile(quint16(arguments[2].toUInt())));
    if (mode != QLatin1String("run")) {
        std::fprintf(stderr,
                     "usage: KavrinBench run [ROUNDS] | startup NS | book COUNT [FIRST] | idle | download PORT DIR | "
                     "refresh PORT [USER PASSWORD] | timed-refresh PORT\n");
        return 2;
    }
    const int rounds = std::clamp(arguments.value(2, QStringLiteral("5")).toInt(), 1, 50);
    QList<Row> rows;
    {
        Bench bench(QCoreApplication::applicationFilePath(), rounds);
        const QStringList only = qEnvironmentVariable("KAVRIN_BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
        const auto wanted = [&](const char* key) { return only.isEmpty() || only.contains(QLatin1String(key)); };
        if (wanted("1") || wanted("5"))
            rows += bench.download();
        if (wanted("6"))
            rows += bench.gibDownload();
        if (wanted("2") || wanted("7") || wanted("8"))
            rows += bench.perClient(wanted("7"), wanted("8") && bench.hasWindowsProgram());
        if (wanted("3") && withCurl)
            rows += bench.smallFileRun();
        if (wanted("4"))
            rows.append(bench.startup());
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
    std::printf("\nmedians of %d rounds\n", rounds);
    printTable(rows);
    return 0;
}

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "KavrinBench: %s\n", error.what());
        return 2;
    }
}
