#pragma once

#include <QStringView>

namespace kavrin::ftp {

// The byte count that a listing line gives for a plain file, where the line has a size
// field beyond doubt:
// - the Unix "ls -l" layout ("-rw-r--r-- 1 owner group 1234 Jan 01 12:00 name"; the group or
//   link count may be missing, the time may be a year, the month may be named in another
//   language and come after the day, the date may be ISO "2024-01-01 12:00");
// - the DOS/IIS layout ("01-31-24  09:15AM  1234 name", a year of two or four digits);
// - EPLF ("+i8388621.29609,m824255902,s1234,\tname");
// - MLSD's facts ("type=file;size=1234;modify=20240101120000; name").
// -1 for every other line: folders, links, a bare name, other layouts.
qint64 sizeFromListingLine(QStringView line);

} // namespace kavrin::ftp
