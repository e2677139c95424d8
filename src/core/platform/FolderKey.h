#pragma once

#include <QString>

namespace kavrin::platform {

// A short key for a folder, the same for every spelling of it that the file system takes
// for the same folder: relative or absolute, with or without a trailing separator, through
// ".." or, on Windows, in other letter case or by its short 8.3 name; elsewhere through a
// symbolic link. Usable in the names of the system's objects (letters and digits only).
//
// On Windows it is the hash that ntdll's RtlHashUnicodeString gives, ignoring letter case,
// of the folder's full long path, in eight hex digits: the installer works out the same key
// for its installation folder with the same call, to find a running copy of the program.
QString folderKey(const QString& folder);

} // namespace kavrin::platform
