#pragma once

// Whether this Windows test program runs under Wine rather than on Windows itself: for the
// few rows where Wine is known to behave otherwise than Windows, and is skipped only there.
bool runsUnderWine();
