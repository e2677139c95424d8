#pragma once

#include <QString>

class QFile;
class QFileInfo;

namespace kavrin::platform {

// Hidden in the sense of the platform's own file manager: on Windows the hidden or system
// attribute, elsewhere a name that begins with '.'.
bool isHiddenOrSystem(const QFileInfo& info);

// Windows: sets or clears the hidden attribute. Elsewhere nothing: the leading dot of the
// name is what hides a file there.
void markHidden(const QString& path);
void clearHidden(const QString& path);

// Writes Qt's buffer and the system's cache of the open file through to the disk.
bool flushToDisk(QFile& file);

// Puts the closed file `from` in the place of `to` in one step; an existing `to` is
// replaced, never left half-written. Both must be in the same folder (same volume). False
// also when the new name could not be made durable: the rename may then have happened.
bool replaceFile(const QString& from, const QString& to);

// For tests: from now on every replaceFile() fails to make the new name durable, as a
// failing disk would, after its rename has happened.
void failDurableRenamesForTesting(bool fail);

// How a folder tells file names apart. Not the operating system's to say: Linux mounts
// folders that ignore letter case (vfat, SMB, ext4 with casefold), and Windows can have
// folders that do not.
enum class LetterCase { Distinct, Ignored };

// What this platform's folders mostly do, for a folder that was not asked: Windows ignores
// letter case, others tell it apart.
LetterCase usualLetterCase();

// The form in which a folder of that kind tells names apart: the name itself where letter
// case counts, one form for all spellings of a name where it does not.
QString fileNameKey(const QString& name, LetterCase letterCase);

// The name under which the folder holds what path names, which may differ from the path's
// own last part in letter case; empty when there is nothing there. letterCase: what the
// folder does, where the system cannot tell (Windows finds the name itself).
QString existingName(const QString& path, LetterCase letterCase);

} // namespace kavrin::platform
