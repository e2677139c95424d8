#include "platform/LongPath.h"

#ifdef Q_OS_WIN

#include <QDir>
#include <QFileInfo>

namespace kavrin::platform {

namespace {

const QString localPrefix = QStringLiteral("\\\\?\\");
const QString sharePrefix = QStringLiteral("\\\\?\\UNC\\");

} // namespace

std::wstring longNativePath(const QString& path)
{
    if (path.startsWith(localPrefix))
        return path.toStdWString();
    // The prefix also turns off the clean-up Windows would otherwise do: ".", ".." and
    // forward slashes must be gone before it is added.
    const QString absolute = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (absolute.startsWith(QLatin1String("\\\\")))
        return (sharePrefix + absolute.mid(2)).toStdWString();
    return (localPrefix + absolute).toStdWString();
}

QString withoutLongPrefix(const QString& native)
{
    if (native.startsWith(sharePrefix))
        return QStringLiteral("\\\\") + native.mid(sharePrefix.size());
    if (native.startsWith(localPrefix))
        return native.mid(localPrefix.size());
    return native;
}

} // namespace kavrin::platform

#endif
