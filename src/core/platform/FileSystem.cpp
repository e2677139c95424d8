#include "platform/FileSystem.h"
#include "platform/LongPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kavrin::platform {

namespace {

bool durableRenamesFail = false;

} // namespace

void failDurableRenamesForTesting(bool fail)
{
    durableRenamesFail = fail;
}

#ifdef Q_OS_WIN

namespace {

// Paths past 260 characters too: a transfer folder deep in the user's folders is one.
std::wstring nativePath(const QString& path)
{
    return longNativePath(path);
}

void setHiddenAttribute(const QString& path, bool hidden)
{
    const std::wstring native = nativePath(path);
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    DWORD wanted = hidden ? (attributes | FILE_ATTRIBUTE_HIDDEN) : (attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
    if (wanted == 0)
        wanted = FILE_ATTRIBUTE_NORMAL;
    if (wanted != attributes)
        SetFileAttributesW(native.c_str(), wanted);
}

} // namespace

bool isHiddenOrSystem(const QFileInfo& info)
{
    const DWORD attributes = GetFileAttributesW(nativePath(info.absoluteFilePath()).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

void markHidden(const QString& path)
{
    setHiddenAttribute(path, true);
}

void clearHidden(const QString& path)
{
    setHiddenAttribute(path, false);
}

bool flushToDisk(QFile& file)
{
    if (!file.flush())
        return false;
    const intptr_t handle = _get_osfhandle(file.handle());
    if (handle == -1)
        return false;
    return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

bool replaceFile(const QString& from, const QString& to)
{
    // The write-through makes the move durable before it returns.
    return MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0
        && !durableRenamesFail;
}

LetterCase usualLetterCase()
{
    return LetterCase::Ignored;
}

QString existingName(const QString& path, LetterCase)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(nativePath(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    FindClose(search);
    return QString::fromWCharArray(found.cFileName);
}

#else

bool isHiddenOrSystem(const QFileInfo& info)
{
    return info.fileName().startsWith(u'.');
}

void markHidden(const QString&) { }

void clearHidden(const QString&) { }

namespace {

// fsync(), again whenever a signal interrupts it: 0, or the errno of the failure.
int syncDescriptor(int fd)
{
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

} // namespace

bool flushToDisk(QFile& file)
{
    if (!file.flush())
        return false;
    const int fd = file.handle();
    return fd >= 0 && syncDescriptor(fd) == 0;
}

bool replaceFile(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    // The new folder entry must survive a power cut too: flush the folder.
    const int dir
        = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const int error = syncDescriptor(dir);
    ::close(dir);
    // EINVAL: a file system that cannot flush folders, and keeps nothing to flush.
    const bool flushed = error == 0 || error == EINVAL;
    return flushed && !durableRenamesFail;
}

LetterCase usualLetterCase()
{
    return LetterCase::Distinct;
}

QString existingName(const QString& path, LetterCase letterCase)
{
    const QFileInfo info(path);
    if (letterCase == LetterCase::Distinct)
        return info.exists() || info.isSymLink() ? info.fileName() : QString();
    // The name as the folder holds it: the path's own spelling when it is there, else the
    // first other spelling of it.
    const QStringList names
        = info.dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    if (names.contains(info.fileName()))
        return info.fileName();
    const QString key = fileNameKey(info.fileName(), letterCase);
    const auto found = std::find_if(names.cbegin(), names.cend(),
                                    [&](const QString& name) { return fileNameKey(name, letterCase) == key; });
    return found == names.cend() ? QString() : *found;
}

#endif

QString fileNameKey(const QString& name, LetterCase letterCase)
{
    return letterCase == LetterCase::Ignored ? name.toCaseFolded() : name;
}

} // namespace kavrin::platform
