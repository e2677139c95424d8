/*
 * Decides how a test runs a program as a user without root's rights: unchanged when the test is
 * not root, otherwise through setpriv as nobody. unavailableReason and command share one check of
 * who the test runs as, and canRun sends "test -x" through that same command line.
 */
#include "support/UnprivilegedUser.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryFile>

namespace UnprivilegedUser {
namespace {

// A file the test makes is owned by the user the test runs as.
bool testRunsAsRoot()
{
    // The temporary file's owner id is 0 only when the process is root; a file that cannot be
    // opened counts as not root.
    QTemporaryFile probe;
    return probe.open() && QFileInfo(probe.fileName()).ownerId() == 0;
}

} // namespace

QString unavailableReason()
{
    if (QSysInfo::kernelType() != QLatin1String("linux"))
        return QStringLiteral("a folder that the program may not write needs access lists on this system");
    // setpriv matters only when running as root.
    if (testRunsAsRoot() && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv is not installed");
    return {};
}

QStringList command(const QStringList& programAndArguments)
{
    if (!testRunsAsRoot())
        return programAndArguments;
    return QStringList { QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                         QStringLiteral("--clear-groups"), QStringLiteral("--") }
    + programAndArguments;
}

bool canRun(const QString& executable)
{
    const QStringList line = command({ QStringLiteral("test"), QStringLiteral("-x"), executable });
    QProcess probe;
    probe.start(line.first(), line.mid(1));
    // Ten seconds at most; a timeout, a crash or a nonzero exit all count as not runnable.
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace UnprivilegedUser
