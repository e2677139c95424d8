/*
 * Copies a built program into a temporary folder open to all users, and can give that copy a
 * plugins folder made from Qt's own plugin kinds minus sqldrivers, with a qt.conf that points at
 * it. The constructor records its first failure in m_error and stops there. folder(), executable()
 * and transferFolder() are all paths inside the temporary folder, which goes away with the object.
 */
#include "support/InstalledProgram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

namespace {

// Recurses into subfolders and stops at the first failure, leaving whatever was already copied;
// QFile::copy does not overwrite, so an existing target fails.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator entries(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

} // namespace

InstalledProgram::InstalledProgram(const QString& builtProgram)
    : m_fileName(QFileInfo(builtProgram).fileName())
{
    // Without the folder every later step would have nowhere to write, so the error is set and
    // nothing else is tried.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // Open to every user, so that one with fewer rights can run the program and make its
    // transfer folder here.
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (!QFile::setPermissions(m_dir.path(), everyone)) {
        m_error = QStringLiteral("cannot open %1 to every user").arg(m_dir.path());
        return;
    }
    // The copy keeps the built file's name, which is what executable() joins to the folder.
    if (!QFile::copy(builtProgram, executable()))
        m_error = QStringLiteral("cannot copy %1 to %2").arg(builtProgram, executable());
}

QString InstalledProgram::folder() const
{
    return m_dir.path();
}

QString InstalledProgram::executable() const
{
    return m_dir.filePath(m_fileName);
}

QString InstalledProgram::transferFolder() const
{
    return m_dir.filePath(QStringLiteral("Prenosi"));
}

bool InstalledProgram::leaveOutSqlDrivers(QProcessEnvironment& environment)
{
    const QString qtPlugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    const QString plugins = m_dir.filePath(QStringLiteral("plugins"));
    const QFileInfoList kinds = QDir(qtPlugins).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Finding no plugin kinds at all counts as a failure, since the copy would then have no
    // plugins.
    if (kinds.isEmpty())
        return false;
    for (const QFileInfo& kind : kinds) {
        // Every kind but sqldrivers is copied whole, e.g. platforms and tls, into plugins/<kind>.
        if (kind.fileName() != QLatin1String("sqldrivers")
            && !copyFolder(kind.filePath(), QDir(plugins).filePath(kind.fileName())))
            return false;
    }
    // qt.conf beside the program makes Qt look for plugins only in plugins/ relative to that
    // folder.
    QFile conf(m_dir.filePath(QStringLiteral("qt.conf")));
    if (!conf.open(QIODevice::WriteOnly) || conf.write("[Paths]\nPlugins = plugins\n") < 0)
        return false;
    // These variables could still name a plugin folder that holds the SQL drivers, so the copy's
    // environment loses them.
    environment.remove(QStringLiteral("QT_PLUGIN_PATH"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"));
    return true;
}
