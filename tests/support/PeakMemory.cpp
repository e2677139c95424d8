/*
 * Reads the most resident memory this process has held: the peak working set on Windows, in bytes
 * turned to KiB, or the VmHWM line of /proc/self/status, already in kB.
 */
#include "support/PeakMemory.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <psapi.h>
#else
#include <QFile>
#endif

qint64 peakResidentKiB()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters {};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(counters.PeakWorkingSetSize / 1024);
#else
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmHWM:   12345 kB" gives 12345; with no such line the result is -1.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
#endif
}
