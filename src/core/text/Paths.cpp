/*
 * Joins a folder and a name, locally through QDir and remotely with a backslash; a blank folder
 * gives the name unchanged.
 */
#include "text/Paths.h"

#include "text/Blank.h"

#include <QDir>

namespace kavrin::text {

QString joinLocalPath(const QString& folder, const QString& name)
{
    if (isBlank(folder))
        return name;
    return QDir(folder).filePath(name);
}

QByteArray joinRemotePath(const QByteArray& folder, const QByteArray& name)
{
    if (isBlank(QString::fromLatin1(folder)))
        return name;
    return folder + '\\' + name;
}

} // namespace kavrin::text
