/*
 * Decodes bytes as Windows-1250 through code page 1250 on Windows or Qt's decoder by that name
 * elsewhere; nullopt when the decoder is missing or fails.
 */
#include "support/ReferenceWindows1250.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QStringDecoder>
#endif

std::optional<QString> referenceWindows1250(const QByteArray& bytes)
{
#ifdef Q_OS_WIN
    // Empty input would make the length query return 0, read as failure below.
    if (bytes.isEmpty())
        return QString();
    // The first call, with no buffer, only asks how many wide characters the text needs.
    const int length = MultiByteToWideChar(1250, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring text(std::size_t(length), L'\0');
    MultiByteToWideChar(1250, 0, bytes.constData(), int(bytes.size()), text.data(), length);
    return QString::fromStdWString(text);
#else
    QStringDecoder icu("windows-1250");
    if (!icu.isValid())
        return std::nullopt;
    return icu.decode(bytes);
#endif
}
