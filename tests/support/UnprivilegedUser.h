#pragma once

#include <QString>
#include <QStringList>

// A user of the machine with fewer rights than root, so that the kernel enforces the
// permission bits that root passes over: "nobody" (through setpriv) when the test runs as
// root, the test's own user otherwise. Linux only; elsewhere it is not available and says why.
namespace UnprivilegedUser {

// Empty when programs can be run as that user.
QString unavailableReason();

// The command line that runs programAndArguments as that user.
QStringList command(const QStringList& programAndArguments);

// Whether that user can reach and run the executable, every folder on its way included.
bool canRun(const QString& executable);

} // namespace UnprivilegedUser
