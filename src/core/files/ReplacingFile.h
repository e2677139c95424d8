#pragma once

#include "platform/FileSystem.h"

#include <QFile>
#include <QString>

namespace kavrin::files {

// Writes a file so that its name only ever shows a whole file: the bytes go to a hidden
// temporary file in the target's folder (see TemporaryName.h), which commit() writes
// through to the disk and then puts in the target's place in one step. Without a
// successful commit the temporary file is removed and the target stays as it was.
// Where the folder ignores letter case, a file found under the target's name spelt in other
// letter case is never replaced: its name would stay, with other bytes under it.
class ReplacingFile
{
public:
    // Removes the temporary files that writers killed before commit() or discard() left in
    // folder: files named exactly as this class names them, nothing else. Names that older
    // versions gave theirs (".<name>.<random>.part") are left alone: a user may have a file so named.
    static void removeLeftovers(const QString& folder);

    // letterCase: how the target's folder tells names apart.
    ReplacingFile(const QString& targetPath, platform::LetterCase letterCase);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file, never reusing an existing one. False when the folder
    // does not take it, when the target's name is taken in other letter case, or when
    // already open or committed.
    bool open();
    QIODevice& device() { return m_file; }

    // False, with the temporary file removed and the target untouched, when a write
    // failed, the data could not be written through, or the target could not be replaced.
    bool commit();
    void discard();

    QString temporaryPath() const { return m_file.fileName(); } // empty until open()
    QString errorString() const { return m_error; }

private:
    bool targetNameTaken();

    QString m_target;
    QFile m_file;
    platform::LetterCase m_letterCase;
    QString m_error;
    bool m_committed = false;
};

} // namespace kavrin::files
