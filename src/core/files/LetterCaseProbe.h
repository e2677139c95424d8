#pragma once

#include "platform/FileSystem.h"

#include <QString>
#include <optional>

namespace kavrin::files {

// Whether folder tells names apart by letter case, found by a probe file of ours with a
// temporary name (cleared with the other leftovers if we are killed meanwhile): once made,
// is it there under its name in capitals too? A folder that takes no probe counts as
// ignoring case, the careful answer: it can only keep more files on the server.
platform::LetterCase probeLetterCase(const QString& folder);

// For tests: from now on probeLetterCase() gives this answer without a probe; nullopt
// probes again.
void tellLetterCaseForTesting(std::optional<platform::LetterCase> answer);

} // namespace kavrin::files
