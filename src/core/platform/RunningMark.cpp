#include "platform/RunningMark.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/FolderKey.h"

#include <QString>
#include <vector>
#include <windows.h>
#endif

namespace kavrin::platform {

#ifdef Q_OS_WIN

namespace {

// One name per program folder, in the global namespace. Setup must find any running copy
// of the installation it is about to change: started by this user or by another one (an
// installation that more users share, a second session of the same user), so the name is
// not per session. Other installations must not hold it up: another user's own per-user
// installation, or a copy unpacked from the zip elsewhere, runs from another folder and
// carries another name. A mark of another user's copy cannot be opened, but setup learns
// that it exists all the same. The installer builds the same name (Kavrin.nsi).
QString markName(const QString& programFolder)
{
    return QStringLiteral("Global\\Kavrin-") + folderKey(programFolder);
}

// The folder of this executable, as the system started it.
QString programFolder()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            const QString program = QString::fromWCharArray(path.data(), int(length));
            return program.left(program.lastIndexOf(u'\\'));
        }
        path.resize(path.size() * 4);
    }
    return {};
}

} // namespace

RunningMark::RunningMark()
{
    const QString folder = programFolder();
    if (!folder.isEmpty())
        m_mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(markName(folder).utf16()));
}

RunningMark::~RunningMark()
{
    if (m_mutex)
        CloseHandle(m_mutex);
}

#else

RunningMark::RunningMark() = default;

RunningMark::~RunningMark() = default;

#endif

} // namespace kavrin::platform
