#include "files/RunDownloads.h"

#include "platform/FileSystem.h"

#include <QFileInfo>

namespace kavrin::files {
namespace {

QString keyOf(const QString& path)
{
    return platform::fileNameKey(QFileInfo(path).absoluteFilePath());
}

} // namespace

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
