#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Windows-1250 as a decoder other than ours reads it, to check ours against: the system's
// own code page 1250 on Windows, Qt's ICU decoder elsewhere. Nothing where neither exists.
std::optional<QString> referenceWindows1250(const QByteArray& bytes);
