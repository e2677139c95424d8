#pragma once

#include <QString>

namespace kavrin::files {

// The transfer folder "Prenosi" beside the executable, worked out anew from the
// executable's own path (not from the working directory).
QString transferFolderPath();

} // namespace kavrin::files
