#pragma once

#include <chrono>

// The CPU time the process has used so far, all its threads together. std::clock() would
// not do: the Windows C runtime gives wall time there.
std::chrono::microseconds processCpuTime();
