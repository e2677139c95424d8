/*
 * Sums the whole process's kernel and user CPU time, from GetProcessTimes on Windows or
 * CLOCK_PROCESS_CPUTIME_ID elsewhere; a failed call gives zero.
 */
#include "support/ProcessCpuTime.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <ctime>
#endif

std::chrono::microseconds processCpuTime()
{
#ifdef Q_OS_WIN
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
        return {};
    // FILETIME counts 100 ns ticks.
    auto ticks = [](const FILETIME& time) { return (quint64(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 10; };
    return std::chrono::microseconds(ticks(kernel) + ticks(user));
#else
    timespec time {};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time) != 0)
        return {};
    // Nanoseconds below a whole microsecond are dropped.
    return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_nsec / 1000);
#endif
}
