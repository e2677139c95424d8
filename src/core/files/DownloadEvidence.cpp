/*
 * Judges from a download's byte count and the sizes the server gave whether the whole file
 * arrived, and whether the server's file is still that one.
 */
#include "files/DownloadEvidence.h"

namespace kavrin::files {

qint64 DownloadEvidence::expectedSize() const
{
    return reportedSize >= 0 ? reportedSize : listedSize;
}

bool DownloadEvidence::provesWhole() const
{
    const bool reported = reportedSize >= 0;
    const bool listed = listedSize >= 0;
    if (!reported && !listed)
        return endedWithCloseNotify;
    // E.g. SIZE 100, listing 90, received 100: the listing disagrees, so false.
    return (!reported || reportedSize == received) && (!listed || listedSize == received);
}

bool DownloadEvidence::unchangedAt(qint64 sizeNow) const
{
    // A server that answered SIZE before must now give exactly the received count.
    return sizeNow == received || (sizeNow < 0 && reportedSize < 0);
}

} // namespace kavrin::files
