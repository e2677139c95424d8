#pragma once

#include <QStringView>

namespace kavrin::ftp {

// The byte count that a listing line gives for a plain file, where the line has a size
// field beyond doubt: the Unix "ls -l" layout ("-rw-r--r-- 1 owner group 1234 Jan 01 12:00
// name", the group or link count may be missing, the time may be a year) or the DOS/IIS
// layout ("01-31-24  09:15AM  1234 name", a year of two or four digits). -1 for every other
// line: folders, links, other layouts, localised month names.
qint64 sizeFromListingLine(QStringView line);

} // namespace kavrin::ftp
