/*
 * Opens the file on Windows with a read handle that others may share for reading and writing, and
 * keeps it until destruction; elsewhere nothing is held.
 */
#include "support/HeldOpenFile.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifdef Q_OS_WIN

HeldOpenFile::HeldOpenFile(const QString& path)
{
    // No FILE_SHARE_DELETE, so deleting or renaming over the file fails while this handle is open.
    const HANDLE handle
        = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        m_handle = handle;
}

HeldOpenFile::~HeldOpenFile()
{
    if (m_handle)
        CloseHandle(m_handle);
}

bool HeldOpenFile::isSupported()
{
    return true;
}

#else

HeldOpenFile::HeldOpenFile(const QString&) { }

HeldOpenFile::~HeldOpenFile() = default;

bool HeldOpenFile::isSupported()
{
    return false;
}

#endif
