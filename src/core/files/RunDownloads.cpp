/*
 * Remembers which remote name wrote each local path, keyed as the transfer folder compares names.
 * A second remote file is then refused a path that this run already wrote from another name.
 */
#include "files/RunDownloads.h"

#include <QFileInfo>

namespace kavrin::files {

RunDownloads::RunDownloads(platform::LetterCase letterCase)
    : m_letterCase(letterCase)
{
}

QString RunDownloads::keyOf(const QString& path) const
{
    return platform::fileNameKey(QFileInfo(path).absoluteFilePath(), m_letterCase);
}

bool RunDownloads::mayWrite(const QString& path, const QByteArray& remoteName) const
{
    const auto written = m_remoteNames.constFind(keyOf(path));
    return written == m_remoteNames.cend() || *written == remoteName;
}

void RunDownloads::wrote(const QString& path, const QByteArray& remoteName)
{
    m_remoteNames.insert(keyOf(path), remoteName);
}

} // namespace kavrin::files
