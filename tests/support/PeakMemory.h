#pragma once

#include <QtGlobal>

// The most memory this process has held resident so far, in KiB; -1 when the system does not
// say. (Linux: VmHWM; Windows: the peak working set.)
qint64 peakResidentKiB();
