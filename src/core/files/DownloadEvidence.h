#pragma once

#include <QtGlobal>

namespace kavrin::files {

// What one download tells of whether all of the remote file arrived. The refresh run deletes
// a file on the server on this evidence and on nothing less: a download without it is kept,
// and its file stays on the server for the next run.
struct DownloadEvidence
{
    qint64 received = 0;
    qint64 reportedSize = -1; // the answer to SIZE before the transfer; -1: no size given
    qint64 listedSize = -1; // from the file's listing line; -1: the line gives none
    bool endedWithCloseNotify = false; // protected data, ended by the server's close_notify

    // What the transfer had to reach, -1 when no size is known: SIZE's, else the listing's.
    qint64 expectedSize() const;
    // Every size known equals what was received, and one is known at least; where none is,
    // TLS's own end of the data. Two sizes that disagree prove nothing.
    bool provesWhole() const;
    // The file on the server is still the one that arrived: sizeNow, a SIZE asked just before
    // the delete, is what was received. A server that gave no size before may give none now.
    bool unchangedAt(qint64 sizeNow) const;
};

} // namespace kavrin::files
