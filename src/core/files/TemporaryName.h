#pragma once

#include <QString>

namespace kavrin::files {

// Names of the program's own temporary files in a folder it writes: hidden (a leading dot,
// and on Windows the hidden attribute besides), and marked as ours in a way no user would
// type (".~kavrin~" and 13 random letters or digits, then ".part"), so that clearing what a
// killed run left can never take a user's file.
QString newTemporaryName();
// Exactly the names newTemporaryName() gives.
bool isTemporaryName(const QString& name);

} // namespace kavrin::files
