#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace kavrin::files {

// The local files that one refresh run has written, each with the server's bytes of the
// remote name it came from. Two remote files that land on one local file would otherwise
// leave only the second one's bytes, the first one already gone from the server. Paths
// compare as the transfer folder compares names.
class RunDownloads
{
public:
    // letterCase: how the transfer folder tells names apart, as found at the run's start.
    explicit RunDownloads(platform::LetterCase letterCase);

    platform::LetterCase letterCase() const { return m_letterCase; }
    // False when this run wrote path from another remote name.
    bool mayWrite(const QString& path, const QByteArray& remoteName) const;
    void wrote(const QString& path, const QByteArray& remoteName);

private:
    QString keyOf(const QString& path) const;

    platform::LetterCase m_letterCase;
    QHash<QString, QByteArray> m_remoteNames; // by the folder's key of the full path
};

} // namespace kavrin::files
