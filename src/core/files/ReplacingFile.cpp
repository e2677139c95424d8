/*
 * Writes a file through a hidden temporary sibling: open() creates it, device() fills it, and
 * commit() flushes it, unhides it and puts it in the target's place. discard(), which the
 * destructor also runs, deletes the temporary file unless it was committed. targetNameTaken() runs
 * at open() and again just before the swap, so a name in other letter case that appeared in
 * between still blocks the replace. m_error holds the reason for the last false return.
 */
#include "files/ReplacingFile.h"

#include "files/TemporaryName.h"

#include <QDir>
#include <QFileInfo>

namespace kavrin::files {
namespace {

// Collisions need another process writing the same name at the same moment; a handful of
// tries is plenty.
constexpr int kCreateTries = 8;

} // namespace

void ReplacingFile::removeLeftovers(const QString& folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({ QStringLiteral(".~kavrin~*.part") },
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        // The glob also matches names such as ".~kavrin~x.part"; only exact temporary names are
        // removed.
        if (isTemporaryName(name))
            QFile::remove(dir.filePath(name));
    }
}

ReplacingFile::ReplacingFile(const QString& targetPath, platform::LetterCase letterCase)
    : m_target(QFileInfo(targetPath).absoluteFilePath())
    , m_letterCase(letterCase)
{
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

bool ReplacingFile::open()
{
    // m_committed is never reset, so a committed object cannot be opened again.
    if (m_file.isOpen() || m_committed) {
        m_error = QStringLiteral("The file is already open.");
        return false;
    }
    if (targetNameTaken())
        return false;
    const QFileInfo target(m_target);
    const QDir folder = target.absoluteDir();
    // Each try draws a new random name, and NewOnly fails rather than take over a file already
    // there.
    for (int attempt = 0; attempt < kCreateTries; ++attempt) {
        m_file.setFileName(folder.filePath(newTemporaryName()));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            platform::markHidden(m_file.fileName());
            m_error.clear();
            return true;
        }
        m_error = m_file.errorString();
        if (!m_file.exists())
            break; // not a name clash: the folder refuses the file
    }
    // Clearing the name keeps discard() from removing a file that clashed and belongs to another
    // writer.
    m_file.setFileName(QString());
    return false;
}

bool ReplacingFile::commit()
{
    if (!m_file.isOpen() || m_committed) {
        m_error = QStringLiteral("The file is not open.");
        return false;
    }
    // A write error from use of device() stays in error() and fails the commit before any flush.
    bool ok = m_file.error() == QFileDevice::NoError;
    if (ok && !platform::flushToDisk(m_file)) {
        ok = false;
        m_error
            = QStringLiteral("Cannot write %1 through to the disk.").arg(QDir::toNativeSeparators(m_file.fileName()));
    }
    if (ok) {
        m_file.close();
        ok = m_file.error() == QFileDevice::NoError;
    }
    if (!ok) {
        // When the file itself reports no error, the flush's message is kept.
        if (m_file.error() != QFileDevice::NoError)
            m_error = m_file.errorString();
        discard();
        return false;
    }
    if (targetNameTaken()) {
        discard();
        return false;
    }
    // The target must not inherit the temporary file's hidden attribute.
    platform::clearHidden(m_file.fileName());
    if (!platform::replaceFile(m_file.fileName(), m_target)) {
        m_error = QStringLiteral("Cannot replace %1.").arg(QDir::toNativeSeparators(m_target));
        discard();
        return false;
    }
    m_committed = true;
    return true;
}

bool ReplacingFile::targetNameTaken()
{
    // An empty result means no file is there; the target's own spelling is an ordinary replace.
    const QString existing = platform::existingName(m_target, m_letterCase);
    if (existing.isEmpty() || existing == QFileInfo(m_target).fileName())
        return false;
    m_error = QStringLiteral("%1 is taken by %2.").arg(QDir::toNativeSeparators(m_target), existing);
    return true;
}

void ReplacingFile::discard()
{
    if (m_committed || m_file.fileName().isEmpty())
        return;
    m_file.close();
    QFile::remove(m_file.fileName());
    m_file.setFileName(QString());
}

} // namespace kavrin::files
