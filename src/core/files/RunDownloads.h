#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace kavrin::files {

// The local files that one refresh run has written, each with the server's bytes of the
// remote name it came from. Two remote files that land on one local file would otherwise
// leave only the second one's bytes, the first one already gone from the server. Paths
// compare as the file system compares them.
class RunDownloads
{
public:
    // False when this run wrote path from another remote name.
    bool mayWrite(const QString& path, const QByteArray& remoteName) const;
    void wrote(const QString& path, const QByteArray& remoteName);

private:
    QHash<QString, QByteArray> m_remoteNames; // by the file system's key of the full path
};

} // namespace kavrin::files
