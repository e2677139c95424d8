#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <QString>
#include <string>

namespace kavrin::platform {

// The path as Windows' own file functions take it past 260 characters: absolute, cleaned,
// with backslashes and the "\\?\" prefix ("\\?\UNC\" for a share). Qt's file classes do the
// same; the functions that this layer calls itself need it done here.
std::wstring longNativePath(const QString& path);

// A path that Windows gave back in that form, without the prefix.
QString withoutLongPrefix(const QString& native);

} // namespace kavrin::platform

#endif
